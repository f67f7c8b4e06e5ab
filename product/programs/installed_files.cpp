#include "product/programs/installed_files.h"

#include "payload/record_block.h"

#include <windows.h>

// Defined by the generated source of the build's record block (herdpack config --uninstaller).
extern const unsigned char kUninstallRecordBlock[];

namespace {

UninstallRecord ReadOwnRecord() {
    const std::span<const std::uint8_t> block(kUninstallRecordBlock, kUninstallRecordCapacity);
    RecordBlockHeader header;
    std::span<const std::uint8_t> content;
    UninstallRecord record;
    // Without its list the uninstaller cannot tell the product's files from others: it stops before anything.
    if (ParseRecordBlock(block, kUninstallRecordKind, kAnyFieldList, &header, &content) != RecordBlockFault::None ||
        !DecodeUninstallRecord(content, &record) || record.Files.empty()) {
        MessageBoxA(nullptr, "The uninstaller is damaged: its list of the product's files cannot be read.",
                    "UnInstal.Exe", MB_OK | MB_ICONSTOP);
        ExitProcess(1);
    }
    return record;
}

const UninstallRecord OwnRecord = ReadOwnRecord();

std::vector<InstalledFile> FilesOf(const UninstallRecord& record) {
    std::vector<InstalledFile> files;
    for (const UninstallRecord::File& file : record.Files) files.push_back({file.Place, file.Name});
    return files;
}

} // namespace

const char* const kProductName = OwnRecord.ProductName.c_str();
const char* const kMainProgramFile = OwnRecord.MainProgramFile.c_str();
const char* const kJoinedArchiveFile = OwnRecord.JoinedArchiveFile.c_str();
const std::vector<InstalledFile> kInstalledFiles = FilesOf(OwnRecord);

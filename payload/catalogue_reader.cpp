#include "payload/catalogue_reader.h"

#include "runtime/exception.h"
#include "runtime/record_file.h"
#include "setup/install_state.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

std::string OwnModulePath() {
    // The module's own path, not a name joined to SetupDir: the trailer belongs to this very file.
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw EInOutError(static_cast<int>(GetLastError()));
    return std::string(path, length);
}

void SeekFromEnd(RecordFile& file, std::int64_t distance) {
    const std::int32_t length = FileSize(file);
    CheckIo();
    // A trailer that claims more than the file holds gives a negative position, which the platform
    // refuses with its own error code.
    Seek(file, static_cast<std::int32_t>(length - distance));
    CheckIo();
}

std::int32_t ReadInt32(RecordFile& file) {
    std::uint8_t bytes[4];
    ReadExact(file, bytes, sizeof bytes);
    CheckIo();
    return ReadInt32Le(bytes);
}

} // namespace

void ReadPayloadCatalogue() {
    RecordFile file;
    OpenExisting(file, OwnModulePath(), FileAccess::Read, FileShare::Read);
    CheckIo();

    SeekFromEnd(file, 4);
    InstallState.DecodedSize = ReadInt32(file);

    SeekFromEnd(file, kTrailerTailSize);
    std::uint8_t count = 0;
    ReadExact(file, &count, 1);
    CheckIo();

    InstallState.Catalogue.clear();
    SeekFromEnd(file, static_cast<std::int64_t>(TrailerSize(count)));
    for (int i = 0; i < count; ++i) {
        std::uint8_t field[kNameFieldSize];
        ReadExact(file, field, sizeof field);
        CheckIo();
        CatalogueEntry entry;
        entry.Name = NameFromField(field);
        entry.Offset = ReadInt32(file);
        entry.Size = ReadInt32(file);
        InstallState.Catalogue.push_back(std::move(entry));
    }

    Close(file);
    CheckIo();
}

#include "payload/catalogue_reader.h"

#include "payload/image_layout.h"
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
    if (length == 0 || length >= MAX_PATH) RaiseLastError();
    return std::string(path, length);
}

// The program's own file for the layout reader. Every read is one the reader has checked against the size;
// a failure of the file itself is the fatal I/O error, as for every other read here.
class RecordFileSource final : public ByteSource {
public:
    explicit RecordFileSource(RecordFile& file) : File_(file) {}
    std::uint64_t Size() override {
        const std::int32_t length = FileSize(File_);
        CheckIo();
        return static_cast<std::uint64_t>(length);
    }
    bool ReadAt(std::uint32_t offset, std::span<std::uint8_t> bytes) override {
        Seek(File_, static_cast<std::int32_t>(offset));
        CheckIo();
        ReadExact(File_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        CheckIo();
        return true;
    }

private:
    RecordFile& File_;
};

// Positions the file distance bytes before the trailer's end: the file's end, or, in a signed program, the place
// before the certificate table. Either lies inside a file whose length is 32-bit, as every length here is, and
// the file cannot change while it is open: others may only read it.
void SeekFromEnd(RecordFile& file, const TrailerEnd& end, std::int32_t distance) {
    // A trailer that claims more than the file holds gives a negative position, which the platform
    // refuses with its own error code.
    Seek(file, static_cast<std::int32_t>(end.End) - distance);
    CheckIo();
}

std::int32_t ReadInt32(RecordFile& file) {
    std::uint8_t bytes[4];
    ReadExact(file, bytes, sizeof bytes);
    CheckIo();
    return ReadInt32Le(bytes);
}

} // namespace

bool ReadPayloadCatalogue() {
    RecordFile file;
    OpenExisting(file, OwnModulePath(), FileAccess::Read, FileShare::Read);
    CheckIo();

    RecordFileSource source(file);
    const TrailerEnd end = LocateTrailerEnd(source);
    if (end.Placement == TrailerPlacement::Damaged) {
        Close(file);
        CheckIo();
        return false;
    }

    SeekFromEnd(file, end, 4);
    InstallState.DecodedSize = ReadInt32(file);

    SeekFromEnd(file, end, kTrailerTailSize);
    std::uint8_t count = 0;
    ReadExact(file, &count, 1);
    CheckIo();

    InstallState.Catalogue.clear();
    SeekFromEnd(file, end, static_cast<std::int32_t>(TrailerSize(count)));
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
    return true;
}

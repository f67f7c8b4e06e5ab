#include "payload/extraction_rules.h"

#include "runtime/path.h"

#include <string>

namespace {

// Names that Windows opens as devices in every folder, with or without an extension.
bool IsDeviceName(std::string_view name) {
    const std::string stem = UpperAscii(name.substr(0, name.find('.')));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

} // namespace

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A name from the catalogue is joined to the destination or help folder; any of these would let it
    // reach another folder, another drive or a stream, or be cut short by the C string.
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) return false;
    return !IsDeviceName(name);
}

bool KeepsExistingFile(std::string_view name) {
    const std::string extension = UpperAscii(FileExtension(name));
    return extension == ".LIB" || extension == ".DTP";
}

bool IsHelpFile(std::string_view name) { return UpperAscii(FileExtension(name)) == ".HLP"; }

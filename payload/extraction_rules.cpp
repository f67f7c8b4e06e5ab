#include "payload/extraction_rules.h"

#include "runtime/path.h"

namespace {

// Windows opens these as devices in every folder, with any extension, and it drops blanks before the
// first dot when it matches them ("NUL .DAT" is NUL). Digit 0 and the superscripts 1 to 3 (Windows-1252
// B9, B2, B3) count too on some versions: refusing them costs nothing.
bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string upper = UpperAscii(stem);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    if (upper.size() != 4 || !(upper.starts_with("COM") || upper.starts_with("LPT"))) return false;
    const auto digit = static_cast<unsigned char>(upper[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// Windows gives a long name a short one of at most 8 + 3 characters with a "~" in the stem ("NOTES-~1.TXT";
// Wine makes its own, "NOTES~K2.TXT"), and opens the long-named file under it. An entry of that form could
// overwrite a file of any other name in the destination.
bool CouldBeShortNameAlias(std::string_view name, unsigned codePage) {
    const std::size_t dot = name.find('.');
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    return stem.size() <= 8 && extension.size() <= 3 && extension.find('.') == std::string_view::npos &&
           FindFirstCharOf(stem, "~", codePage) != std::string_view::npos;
}

} // namespace

FileNameFault CheckFileName(std::string_view name, unsigned codePage) {
    if (name.empty()) return FileNameFault::Empty;
    if (name == "." || name == "..") return FileNameFault::DotName;
    // A name from the catalogue is joined to the destination or help folder; any of these would let it
    // reach another folder, another drive or a stream, match other files, or be cut short by the C string.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return FileNameFault::NotPlain;
    }
    // The second byte of a double-byte character may be 0x5C or 0x7C: it is part of that character, not a
    // separator or a pipe.
    if (FindFirstCharOf(name, R"(\/:*?"<>|)", codePage) != std::string_view::npos) return FileNameFault::NotPlain;
    if (name.back() == '.' || name.back() == ' ') return FileNameFault::TrailingDotOrBlank;
    if (IsDeviceName(name)) return FileNameFault::DeviceName;
    if (CouldBeShortNameAlias(name, codePage)) return FileNameFault::ShortNameAlias;
    return FileNameFault::None;
}

std::string_view WithoutTrailingDotsAndBlanks(std::string_view name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

std::string ResolvedFileName(std::string_view name) { return UpperAscii(WithoutTrailingDotsAndBlanks(name)); }

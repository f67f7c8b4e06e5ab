#include "payload/file_placement.h"

#include "payload/extraction_rules.h"
#include "runtime/path.h"

namespace {

// Windows drops trailing dots and blanks when it opens a file, so "TAPES.LIB." is TAPES.LIB: the extension
// counts as Windows resolves the name.
std::string ResolvedExtension(std::string_view name) {
    return UpperAscii(FileExtension(WithoutTrailingDotsAndBlanks(name)));
}

} // namespace

std::string HelpFolder(std::string_view windowsDir) { return PathJoin(windowsDir, kHelpFolderName); }

FilePlace PlaceOf(std::string_view name) {
    return ResolvedExtension(name) == ".HLP" ? FilePlace::Help : FilePlace::Destination;
}

bool KeptIfPresent(std::string_view name) {
    const std::string extension = ResolvedExtension(name);
    return extension == ".LIB" || extension == ".DTP";
}

#include "screens/destination_rules.h"

#include "payload/install_journal.h"
#include "runtime/code_page.h"

bool IsAcceptableDestination(std::string_view text, unsigned codePage) {
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'Z' || text[1] != ':') return false;
    if (text.size() == 2) return true; // the drive's current folder
    // "C:TAPE" names a folder relative to the drive's current one, which the user cannot see.
    if (text[2] != '\\') return false;
    // A trailing "\" does not hide a last level that ends in a blank or a dot. Blanks and dots are never the
    // second byte of a double-byte character; "\" may be.
    std::string_view path = text;
    while (path.size() > 2 && EndsWithChar(path, '\\', codePage)) path.remove_suffix(1);
    return path.back() != ' ' && path.back() != '.';
}

bool LeavesRoomForInstalledFiles(std::string_view fullPath) {
    // A separator, the name and the terminating zero.
    return fullPath.size() + 1 + kLongestWrittenName + 1 <= kMaxPath;
}

bool IsRootFolder(std::string_view path, unsigned codePage) {
    while (path.size() > 1 && EndsWithChar(path, '\\', codePage)) path.remove_suffix(1);
    if (path.size() == 2 && path[1] == ':') return true;
    if (path.substr(0, 2) != "\\\\") return false;
    // The server and the share, and nothing after them.
    const std::size_t share = FindFirstCharOf(path, "\\", codePage, 2);
    return share != std::string_view::npos && share > 2 && share + 1 < path.size() &&
           FindFirstCharOf(path, "\\", codePage, share + 1) == std::string_view::npos;
}

#include "runtime/path.h"

std::string PathJoin(std::string_view folder, std::string_view name, unsigned codePage) {
    std::string path(folder);
    if (!path.empty() && !EndsWithChar(path, '\\', codePage)) path += '\\';
    path += name;
    return path;
}

std::string FolderPart(std::string_view path, unsigned codePage) {
    const auto cut = FindLastCharOf(path, "\\:", codePage);
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string FileExtension(std::string_view name, unsigned codePage) {
    // No double-byte character has "." (0x2E) as its second byte.
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    if (FindFirstCharOf(name, "\\:", codePage, dot) != std::string_view::npos) return {};
    return std::string(name.substr(dot));
}

std::string ReplaceExtension(std::string_view name, std::string_view ext) {
    const auto dot = name.find_last_of('.');
    std::string result(dot == std::string_view::npos ? name : name.substr(0, dot));
    result += ext;
    return result;
}

std::string UpperAscii(std::string_view text, unsigned codePage) {
    std::string upper(text);
    // The second byte of a double-byte character is no letter, whatever its value; a lead byte is none either.
    for (std::size_t at = 0; at < upper.size(); at += CharLength(upper, at, codePage)) {
        char& c = upper[at];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

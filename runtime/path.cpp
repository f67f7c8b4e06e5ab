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

// Walked by characters of the code page: the second byte of a double-byte character is neither a separator nor a
// letter.
std::string NormalPath(std::string_view path, unsigned codePage) {
    std::string normal;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (CharLength(path, i, codePage) == 2) {
            normal += path.substr(i, 2);
            ++i;
            continue;
        }
        const char c = path[i] == '/' ? '\\' : path[i];
        if (c == '\\' && i > 1 && EndsWithChar(normal, '\\', codePage)) continue;
        normal += c;
    }
    while (normal.size() > 1 && EndsWithChar(normal, '\\', codePage) && normal[normal.size() - 2] != ':' &&
           normal != "\\\\") {
        normal.pop_back();
    }
    return UpperAscii(normal, codePage);
}

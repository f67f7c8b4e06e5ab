#include "runtime/path.h"

std::string PathJoin(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    return path;
}

std::string FolderPart(std::string_view path) {
    const auto cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string FileExtension(std::string_view name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    if (name.find_first_of("\\:", dot) != std::string_view::npos) return {};
    return std::string(name.substr(dot));
}

std::string ReplaceExtension(std::string_view name, std::string_view ext) {
    const auto dot = name.find_last_of('.');
    std::string result(dot == std::string_view::npos ? name : name.substr(0, dot));
    result += ext;
    return result;
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

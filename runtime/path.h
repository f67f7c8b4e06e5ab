#pragma once
// Path and name rules of the installer. Portable, so that they are tested natively.
#include <string>
#include <string_view>

// Folder and name with one "\" between them, unless the folder already ends in "\"; an empty folder
// yields the bare name.
std::string PathJoin(std::string_view folder, std::string_view name);

// The folder part of a path, up to and including its last "\" or ":" (empty when it has neither).
std::string FolderPart(std::string_view path);

// The extension of a name: from its last "." to the end, provided no "\" or ":" follows that "."; else empty.
std::string FileExtension(std::string_view name);

// Replaces the part from the name's last "." on by ext; a name without "." gets ext appended.
std::string ReplaceExtension(std::string_view name, std::string_view ext);

// ASCII letters a to z in capitals, every other byte unchanged.
std::string UpperAscii(std::string_view text);

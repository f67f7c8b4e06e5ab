#pragma once
// Path and name rules of the installer. Portable, so that they are tested natively. Each walks the text by
// characters of the given code page (the process's ANSI code page unless one is passed): in a double-byte code
// page the second byte of a character may be 0x5C, which is no "\" there.
#include "runtime/code_page.h"

#include <string>
#include <string_view>

// Folder and name with one "\" between them, unless the folder already ends in "\"; an empty folder
// yields the bare name.
std::string PathJoin(std::string_view folder, std::string_view name, unsigned codePage = AnsiCodePage());

// The folder part of a path, up to and including its last "\" or ":" (empty when it has neither).
std::string FolderPart(std::string_view path, unsigned codePage = AnsiCodePage());

// The extension of a name: from its last "." to the end, provided no "\" or ":" follows that "."; else empty.
std::string FileExtension(std::string_view name, unsigned codePage = AnsiCodePage());

// Replaces the part from the name's last "." on by ext; a name without "." gets ext appended.
std::string ReplaceExtension(std::string_view name, std::string_view ext);

// A path in one spelling for comparison: capitals, "\" for "/", no doubled "\" (a leading "\\" of a network path
// stays), no trailing "\" except after a drive.
std::string NormalPath(std::string_view path, unsigned codePage = AnsiCodePage());
inline bool SamePath(std::string_view a, std::string_view b, unsigned codePage = AnsiCodePage()) {
    return NormalPath(a, codePage) == NormalPath(b, codePage);
}

// ASCII letters a to z in capitals, every other byte unchanged (the second bytes of double-byte characters too).
std::string UpperAscii(std::string_view text, unsigned codePage = AnsiCodePage());

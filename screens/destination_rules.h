#pragma once
// The form that the destination dialog asks of a folder before it tries to create and enter it.
#include "runtime/code_page.h"

#include <cstddef>
#include <string_view>

// A capital letter A to Z and ":", then nothing more, or "\" and the rest of the path. A text that ends in
// blanks or dots is refused too: Windows drops them when it creates the folder, and the installer's later
// paths, which join file names behind the text, would name no folder at all. Creating and entering the
// folder decides the rest.
bool IsAcceptableDestination(std::string_view text, unsigned codePage = AnsiCodePage());

// The longest path that Windows' file functions take, with its terminating zero.
inline constexpr std::size_t kMaxPath = 260;

// Whether every file that an installation writes into the folder (a product file under its staged name, the
// longest there is) has a full path that fits kMaxPath. `fullPath` is the folder as Windows resolves it.
bool LeavesRoomForInstalledFiles(std::string_view fullPath);

// A drive's top folder ("C:", "C:\") or a network share's ("\\SERVER\SHARE", with or without a trailing "\"),
// where every user may create files: no folder for the programs of an elevated setup program. `path` is the text
// as typed (a bare "C:" counts, whichever folder of the drive is current) or as Windows resolves it.
bool IsRootFolder(std::string_view path, unsigned codePage = AnsiCodePage());

#pragma once
// Where the installer puts a catalogued file and which files it keeps when they are there already. The setup
// program's split and journal, herdpack's listing and the uninstaller's plan all ask here, so that what one
// installs the other removes.
#include <string>
#include <string_view>

// The two folders a product file can be in.
enum class FilePlace { Destination, Help };

// The help folder's name under the Windows folder.
inline constexpr std::string_view kHelpFolderName = "Help";
std::string HelpFolder(std::string_view windowsDir);

// A help file (".HLP", any letter case) goes to the help folder; every other file to the destination.
FilePlace PlaceOf(std::string_view name);

// An existing file with one of these extensions (".LIB", ".DTP", any letter case) may be another product's: the
// installer never overwrites it and the uninstaller keeps it.
bool KeptIfPresent(std::string_view name);

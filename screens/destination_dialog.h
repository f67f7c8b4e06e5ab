#pragma once
#include "runtime/folder_security.h" // CreatedFolderSecurity, what a folder that MakeAndEnterDirectory creates gets

#include <string>

// Creates the folder's last level (a failure there is ignored) and makes the folder the current
// directory. Success exactly when the folder could be entered; then DestinationDir holds the path.
bool MakeAndEnterDirectory(std::string path);

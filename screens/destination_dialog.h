#pragma once
#include <string>

#include <windows.h>

// What a folder that MakeAndEnterDirectory creates is given: an access list that only administrators may change.
extern const SECURITY_ATTRIBUTES CreatedFolderSecurity;

// Creates the folder's last level (a failure there is ignored) and makes the folder the current
// directory. Success exactly when the folder could be entered; then DestinationDir holds the path.
bool MakeAndEnterDirectory(std::string path);

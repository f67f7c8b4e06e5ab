#pragma once
// The product that the uninstaller removes: its name, its main program, the joined archive that an installation's
// journal may name, and its installed files, the main program first. They come from the uninstaller's record
// block, which herdpack writes into the uninstaller stub from the product description.
#include "product/programs/uninstall_plan.h"

#include <vector>

extern const char* const kProductName;
extern const char* const kMainProgramFile;
extern const char* const kJoinedArchiveFile;
extern const std::vector<InstalledFile> kInstalledFiles;

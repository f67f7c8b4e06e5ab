#pragma once
// How the final question's Yes started the product, for tests. LaunchInstalledProgram itself is a step
// (setup/steps.h).
#include "runtime/file_system.h"

enum class LaunchRoute {
    Refused, // the file under the main program's name is not the one the commit put in place: nothing started
    Shell,   // started by the desktop's shell, with the rights of the user logged on to the desktop
    Direct,  // the shell's way failed: started by this program, as the administrator
};

// Told, when set, which route the launch took and what it found of the file it checked (what it held open
// while the program started). Never set in a shipped program.
using LaunchWatch = void (*)(LaunchRoute route, const FileFacts& checked);
extern LaunchWatch LaunchWatcher;

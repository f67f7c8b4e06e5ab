#pragma once
// The installer's entry procedure and its whole control flow: backdrop, the five steps, clean-up, final
// question. It returns when the run is over; the process then ends with exit code 0.
void RunSetup();

// Restricts DLL loading to the system folder. A setup program is typically started from a download folder
// that may hold planted DLLs, so this runs before anything else can load one.
void RestrictDllSearchToSystemFolder();

// The setup program's process from its entry on: the DLL search restricted, paths walked by the system's code
// page, its own path checked, then RunSetup under the error report. Returns the exit code.
int SetupMain();

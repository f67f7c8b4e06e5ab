#pragma once
// Volume assembly, the "IProgress" step: reads the catalogue, then joins the volumes beside the setup
// program into the joined archive in the destination folder. VolumeAssemblyProc is declared in steps.h.
#include <windows.h>

// The handler of the work message: does the whole job and ends the dialog with ContinueFlag.
void AssembleVolumes(HWND dialog);

#pragma once
// The process-wide state of one run, shared between the steps. ContinueFlag lives in continue_flag.h.
#include "payload/catalogue_format.h"
#include "payload/install_transaction.h"
#include "payload/lzh_decoder.h"
#include "runtime/file_handle.h"
#include "runtime/file_system.h"
#include "screens/progress_meter.h"
#include "setup/continue_flag.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct InstallStateRecord {
    // Set at start-up.
    std::string SetupDir;
    char WindowsDir[256] = {};
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;
    // The screen's dots per inch: the screens draw their pixel lengths for this scale (96 is 100 %).
    std::int32_t Dpi = 96;
    HWND BackdropWindow = nullptr;
    HBITMAP LogoBitmap = nullptr;
    std::uint8_t* InputBlock = nullptr;  // 2064 bytes, the adapters use 2048
    std::uint8_t* OutputBlock = nullptr; // 2064 bytes, the adapters use 2048
    LzhReadProc DecoderInput = nullptr;
    LzhWriteProc DecoderOutput = nullptr;
    std::int32_t StepResult = 0;
    bool AbortFlag = false;

    // Set by the screens.
    std::string DestinationDir;
    std::uint8_t StartupFolderFlag = 0;
    ProgressMeterRecord ProgressMeter;

    // Set by the payload pipeline.
    std::int32_t DecodedSize = 0;
    PayloadCatalogue Catalogue;
    FileHandle ArchiveHandle = 0;
    FileHandle PayloadHandle = 0;
    // The joined archive as the assembly made it: decoding reads only that file.
    FileIdentity ArchiveIdentity;
    std::uint16_t InputPos = 0;
    std::int32_t InputCount = 0;
    std::uint16_t OutputPos = 0;
    std::int32_t WrittenTotal = 0;
    std::int32_t ReadsPastEnd = 0; // requests the archive's end left unanswered, during one decode
    // The installation's transaction: the files this run may stage, its journal and its state.
    InstallTransaction Transaction;
    // This run committed its files: only then may the abort's clean-up delete the main program.
    bool MainProgramWritten = false;
    // The main program file that the commit put in place: the launch starts only that file.
    FileIdentity MainProgramIdentity;
};

extern InstallStateRecord InstallState;

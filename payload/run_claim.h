#pragma once
// One run of the setup program or the uninstaller at a time, for the whole product and the whole machine.
#include <string>
#include <string_view>

enum class ClaimResult {
    Held,   // this process holds the claim until it ends (a killed run lets go of it too)
    Busy,   // another run holds it
    Failed, // it could not be made for another reason: Path and Error say where and why
};

struct RunClaim {
    ClaimResult Result = ClaimResult::Failed;
    std::string Path;        // the claim's file
    unsigned long Error = 0; // the system's error code of a failed claim
};

// Claims the product's run; with `waitMilliseconds`, waits that long for another run to end.
RunClaim ClaimRun(std::string_view mainProgram, unsigned long waitMilliseconds = 0);

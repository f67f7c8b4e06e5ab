#pragma once
// A name under the temporary folder that belongs to this test process alone, so that parallel runs and
// leftovers of earlier ones never meet.
#include <windows.h>

#include <string>

inline std::string ScratchPath(const std::string& stem) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + stem + "-" + std::to_string(GetCurrentProcessId());
}

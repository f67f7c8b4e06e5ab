#include "runtime/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FormatErrorReport, NamesClassModuleAndAddressThenTheMessageEndingInOneFullStop) {
    // The address prints as the Windows builds' %p did: every hex digit of the pointer's width, lower case.
    struct Case {
        std::uintptr_t address;
        const char* address32;
        const char* address64;
        const char* message;
        const char* ending;
    } const cases[] = {
        {0x401a3c, "00401a3c", "0000000000401a3c", "File not found", "File not found."}, // a full stop is added
        {0x401a3c, "00401a3c", "0000000000401a3c", "Disk full.", "Disk full."},          // and not doubled
        {0, "00000000", "0000000000000000", "", "."},                                      // nor left out
        {0xabcdef12, "abcdef12", "00000000abcdef12", "I/O error 1117", "I/O error 1117."},
    };
    for (const auto& c : cases) {
        const std::string address = sizeof(void*) == 8 ? c.address64 : c.address32;
        EXPECT_EQ(FormatErrorReport("EInOutError", "SETUP.EXE", reinterpret_cast<const void*>(c.address), c.message),
                  "Exception EInOutError in module SETUP.EXE at " + address + ".\n" + c.ending)
            << c.message;
    }
}

} // namespace

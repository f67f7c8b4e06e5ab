#include "runtime/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FormatErrorReport, NamesClassModuleAndAddressThenTheMessageEndingInOneFullStop) {
    // The address: every hex digit of the pointer's width, in capitals, on both builds.
    struct Case {
        std::uintptr_t address;
        const char* address32;
        const char* address64;
        const char* message;
        const char* ending;
    } const cases[] = {
        {0x401a3c, "00401A3C", "0000000000401A3C", "File not found", "File not found."}, // a full stop is added
        {0x401a3c, "00401A3C", "0000000000401A3C", "Disk full.", "Disk full."},          // and not doubled
        {0, "00000000", "0000000000000000", "", "."},                                      // nor left out
        {0xabcdef12, "ABCDEF12", "00000000ABCDEF12", "I/O error 1117", "I/O error 1117."},
    };
    for (const auto& c : cases) {
        const std::string address = sizeof(void*) == 8 ? c.address64 : c.address32;
        EXPECT_EQ(FormatErrorReport("EInOutError", "SETUP.EXE", reinterpret_cast<const void*>(c.address), c.message),
                  "Exception EInOutError in module SETUP.EXE at " + address + ".\n" + c.ending)
            << c.message;
    }
}

} // namespace

// The texts of the fatal error report: what the user reads when a run ends with an uncaught error.
#include "runtime/exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ErrorTexts, IoErrorTextsByCode) {
    const struct {
        int Code;
        const char* Text;
    } cases[] = {
        {2, "File not found"},          {3, "Invalid filename"}, {4, "Too many open files"},
        {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
        {0, "I/O error 0"},             {32, "I/O error 32"},    {112, "I/O error 112"},
        {-1, "I/O error -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IoErrorText(c.Code), c.Text) << c.Code;
        EXPECT_EQ(EInOutError(c.Code).Message(), c.Text) << c.Code;
    }
}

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
        {0x1234, "00001234", "0000000000001234", "Disk full", "Disk full."},
        {0x1234, "00001234", "0000000000001234", "LZH : Cannot get memory for dictionary tables",
         "LZH : Cannot get memory for dictionary tables."},
        {0x1234, "00001234", "0000000000001234", "Already ends.", "Already ends."},
        {0x1234, "00001234", "0000000000001234", "Two dots..", "Two dots.."},
        {0x1234, "00001234", "0000000000001234", "A dot. Then more", "A dot. Then more."},
    };
    for (const auto& c : cases) {
        const std::string address = sizeof(void*) == 8 ? c.address64 : c.address32;
        EXPECT_EQ(FormatErrorReport("EInOutError", "SETUP.EXE", reinterpret_cast<const void*>(c.address), c.message),
                  "Exception EInOutError in module SETUP.EXE at " + address + ".\n" + c.ending)
            << c.message;
    }
}

} // namespace

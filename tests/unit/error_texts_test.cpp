// The texts of the fatal error report: what the user reads when a run ends with an uncaught error.
#include "runtime/exception.h"

#include <gtest/gtest.h>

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

TEST(ErrorTexts, TheReportEndsTheMessageWithOneFullStop) {
    const void* const address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0x1234));
    const std::string head = FormatErrorReport("EInOutError", "SETUP.EXE", address, "x");
    const std::string prefix = head.substr(0, head.find('\n') + 1);
    EXPECT_EQ(prefix.rfind("Exception EInOutError in module SETUP.EXE at ", 0), 0u) << prefix;
    EXPECT_EQ(prefix.substr(prefix.size() - 2), ".\n");

    const struct {
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"Disk full", "Disk full."},
        {"LZH : Cannot get memory for dictionary tables", "LZH : Cannot get memory for dictionary tables."},
        {"Already ends.", "Already ends."},
        {"Two dots..", "Two dots.."},
        {"A dot. Then more", "A dot. Then more."},
        {"", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatErrorReport("EInOutError", "SETUP.EXE", address, c.Message), prefix + c.Shown)
            << c.Message;
    }
}

} // namespace

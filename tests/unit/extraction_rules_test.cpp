#include "payload/extraction_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(ExtractionNames, OnlyBareFileNamesMayBeWritten) {
    struct Case {
        std::string name;
        bool bare;
    };
    const Case cases[] = {
        {"HERDHELP.HLP", true},
        {"a", true},
        {"NO_EXTENSION", true},
        {"CONSOLE.DLL", true}, // a device name only as the whole stem
        {"COM10.TXT", true},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\EVIL.EXE", false},
        {"SUB\\FILE.DAT", false},
        {"../EVIL.EXE", false},
        {"C:EVIL.EXE", false},
        {"FILE.DAT:stream", false},
        {"\\WINDOWS", false},
        {std::string("A\0B.DLL", 7), false},
        {"CON", false},
        {"nul.txt", false},
        {"Com1.Dat", false},
        {"LPT9", false},
        // Windows would alter these: trailing dots and blanks are dropped, so they would overwrite a
        // kept file of the shorter name.
        {"TAPES.LIB.", false},
        {"TAPES.LIB ", false},
        {"HERDS.DTP...", false},
        // Blanks before the dot still name the device.
        {"NUL .DAT", false},
        {"COM1 .DAT", false},
        {"AUX .X", false},
        {"CON.TXT", false},
        {"AUX.DAT", false},
        {"CONIN$", false},
        {"conout$.log", false},
        {"COM0", false},
        {"LPT\xB9.TXT", false},
        {" NUL.DAT", true}, // a leading blank is kept by Windows, so the stem is " NUL"
        {"NULL.DAT", true},
        {"A*.DAT", false},
        {"A?.DAT", false},
        {"A|B", false},
        {"\"QUOTE\"", false},
        {"<A>", false},
        {"TAB\tNAME", false},
        // Another file's short name would open that file.
        {"NOTES-~1.TXT", false},
        {"NOTES~K2.TXT", false},
        {"HERDSM~1", false},
        {"~1.X", false},
        {"TAPES~LIBRARY.DAT", true}, // longer than 8 + 3: no short name looks like it
        {"NOTE~1.TEXT", true},
        {"A.B~1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsBareFileName(c.name), c.bare);
    }
}

TEST(ExtractionNames, ResolvedNamesCompareAsWindowsOpensThem) {
    EXPECT_TRUE(SameFileName("tapes.lib", "TAPES.LIB"));
    EXPECT_TRUE(SameFileName("TAPES.LIB. .", "TAPES.LIB"));
    EXPECT_TRUE(SameFileName("Herdsman.Exe", "HERDSMAN.EXE "));
    EXPECT_FALSE(SameFileName("HERDSMAN.EXE", "HERDSMAN.EX"));
    EXPECT_FALSE(SameFileName(" A", "A"));
    for (const FileNameFault fault : {FileNameFault::Empty, FileNameFault::DotName, FileNameFault::NotPlain,
                                      FileNameFault::TrailingDotOrBlank, FileNameFault::DeviceName,
                                      FileNameFault::ShortNameAlias})
        EXPECT_FALSE(DescribeFileNameFault(fault).empty());
}

// Runs CopyStretch over a payload of `available` bytes and records each read request.
struct CopyRun {
    std::vector<std::int32_t> requests;
    std::int64_t written = 0;
};

CopyRun RunCopy(std::int32_t size, std::int64_t available) {
    CopyRun run;
    std::int64_t position = 0;
    std::int32_t last = 0;
    CopyStretch(
        size,
        [&](std::int32_t count) {
            run.requests.push_back(count);
            EXPECT_LT(run.requests.size(), 10000u) << "the copy does not end";
            last = static_cast<std::int32_t>(std::min<std::int64_t>(count, available - position));
            position += last;
            return last;
        },
        [&](std::int32_t n) {
            EXPECT_EQ(n, last);
            run.written += n;
        });
    return run;
}

TEST(ExtractionCopy, BlocksWhileMoreThanOneBlockIsLeftThenTheRest) {
    struct Case {
        std::int32_t size;
        std::vector<std::int32_t> requests;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {2048, {2048}},           // 0 + 2048 < 2048 is false: the final read alone
        {2049, {2048, 1}},
        {4096, {2048, 2048}},
        {4097, {2048, 2048, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CopyRun run = RunCopy(c.size, 1 << 20);
        EXPECT_EQ(run.requests, c.requests);
        EXPECT_EQ(run.written, c.size);
    }
}

TEST(ExtractionCopy, ShortPayloadOrNegativeSizeEndsTheCopy) {
    // The catalogue claims 10000 bytes but only 3000 are left: the copy takes what there is and stops at the
    // first empty read instead of asking forever.
    const CopyRun shortRun = RunCopy(10000, 3000);
    EXPECT_EQ(shortRun.written, 3000);
    EXPECT_EQ(shortRun.requests, (std::vector<std::int32_t>{2048, 2048, 2048}));

    const CopyRun nothingLeft = RunCopy(1 << 30, 0);
    EXPECT_EQ(nothingLeft.written, 0);
    EXPECT_EQ(nothingLeft.requests.size(), 1u);

    for (const std::int32_t size : {-1, -2048, INT32_MIN}) {
        SCOPED_TRACE(size);
        const CopyRun run = RunCopy(size, 1 << 20);
        EXPECT_TRUE(run.requests.empty());
        EXPECT_EQ(run.written, 0);
    }
    // The largest size must not overflow the block test.
    const CopyRun huge = RunCopy(INT32_MAX, 5000);
    EXPECT_EQ(huge.written, 5000);
}

} // namespace

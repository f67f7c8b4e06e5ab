#include "screens/destination_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(DestinationForm, ACapitalDriveLetterAndColonThenNothingOrAPathWithoutTrailingBlanksOrDots) {
    struct Case {
        const char* text;
        bool acceptable;
    };
    const Case cases[] = {
        {"", false},
        {"C", false},
        {"C:", true},
        {"C:\\PROGRAM FILES\\TAPEHERDSMAN", true},
        {"C:\\", true},
        {"C:\\\\", true},
        {"C:\\TAPE\\", true},
        {"Z:\\anything at all", true},
        {"C:\\TAPE.DIR\\HERD", true},
        {"C:\\A B\\C", true},
        // Relative to the drive's current folder: refused.
        {"C:TAPE", false},
        {"Z:anything at all", false},
        {"C: ", false},
        {"C:.", false},
        {"C:/TAPE", false},
        // Windows drops trailing blanks and dots when it creates the folder, so the later paths would not
        // lead into it.
        {"C:\\TAPE ", false},
        {"C:\\TAPE.", false},
        {"C:\\TAPE...", false},
        {"C:\\TAPE. ", false},
        {"C:\\TAPE \\", false},
        {"C:\\TAPE.\\\\", false},
        {"C:\\..", false},
        {"A:", true},
        {"c:\\program files", false}, // small letters are refused; the control types capitals
        {"1:\\", false},
        {" C:\\", false},
        {"\\\\SERVER\\SHARE", false},
        {"CC:\\", false},
        {"@:", false}, // the neighbours of A and Z in the code table
        {"[:", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAcceptableDestination(c.text), c.acceptable) << '"' << c.text << '"';
    }
}

TEST(DestinationRules, ADrivesOrAShareTopFolderIsARoot) {
    struct Case {
        const char* path;
        bool root;
    };
    const Case cases[] = {
        {"C:", true},
        {"C:\\", true},
        {"C:\\\\", true},
        {"Z:\\", true},
        {"\\\\SERVER\\SHARE", true},
        {"\\\\SERVER\\SHARE\\", true},
        {"C:\\TAPE", false},
        {"C:\\TAPE\\", false},
        {"C:TAPE", false},
        {"\\\\SERVER\\SHARE\\TAPE", false},
        {"\\\\SERVER", false},
        {"\\\\SERVER\\", false},
        {"\\\\", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRootFolder(c.path), c.root) << '"' << c.path << '"';
    // In code page 932 the second byte of \x94\x5C is no separator: a share named by that character is a root.
    EXPECT_TRUE(IsRootFolder("\\\\SERVER\\\x94\x5C", 932));
    EXPECT_FALSE(IsRootFolder("\\\\SERVER\\\x94\x5C\\X", 932));
}

} // namespace

namespace {

// Every file is written under a staged name (a catalogue name of up to 19 characters with a 5-character suffix),
// so the longest accepted folder leaves room for a separator, 24 characters and the terminating zero.
TEST(DestinationRules, AFolderMustLeaveRoomForTheLongestStagedName) {
    const std::string longest = "C:\\" + std::string(260 - 1 - 24 - 1 - 3, 'x');
    EXPECT_TRUE(LeavesRoomForInstalledFiles(longest)) << longest.size();
    EXPECT_FALSE(LeavesRoomForInstalledFiles(longest + "y"));
    EXPECT_TRUE(LeavesRoomForInstalledFiles("C:\\Program Files\\TapeHerdsman"));
}

} // namespace

/*
 * Tests the uninstaller's pure helpers. PlanFileRemoval splits installed files into paths to
 * remove and paths to keep. SamePath compares Windows paths leniently. RemovalArguments and
 * ParseUninstallArguments build and read the command line that passes three numbers and a folder.
 */
#include "product/programs/uninstall_plan.h"

#include <gtest/gtest.h>

namespace {

TEST(UninstallPlan, PlansDestinationAndHelpFilesAndKeepsSharedOnes) {
    const std::vector<InstalledFile> files = {
        {FilePlace::Destination, "Herdsman.Exe"},
        {FilePlace::Help, "Herdsman.HLP"},
        {FilePlace::Destination, "Herdsman.lib"},
        {FilePlace::Destination, "Tapes.DTP"},
        {FilePlace::Destination, "UnInstal.Exe"},
    };
    // A destination typed with a trailing "\" must not give doubled separators.
    const FileRemovalPlan plan = PlanFileRemoval(files, "C:\\Program Files\\Tape Herd\\", "C:\\windows", true);
    // The help file appears twice: once under the Windows folder's Help subfolder and once in the
    // destination.
    const std::vector<std::string> remove = {
        "C:\\Program Files\\Tape Herd\\Herdsman.Exe",
        "C:\\windows\\Help\\Herdsman.HLP",
        // the installer puts a help file in the destination when the Help folder cannot take it
        "C:\\Program Files\\Tape Herd\\Herdsman.HLP",
        "C:\\Program Files\\Tape Herd\\UnInstal.Exe",
    };
    // The .lib and .DTP files go to Keep, not Remove.
    const std::vector<std::string> keep = {
        "C:\\Program Files\\Tape Herd\\Herdsman.lib",
        "C:\\Program Files\\Tape Herd\\Tapes.DTP",
    };
    EXPECT_EQ(plan.Remove, remove);
    EXPECT_EQ(plan.Keep, keep);

    // Reinstalled elsewhere, the product's entry names the other folder: the help file is that installation's.
    const FileRemovalPlan elsewhere = PlanFileRemoval(files, "C:\\Program Files\\Tape Herd\\", "C:\\windows", false);
    // With the flag false, only the Help-folder copy (index 1) drops out. The destination copy and
    // the kept files are unchanged.
    std::vector<std::string> withoutHelp = remove;
    withoutHelp.erase(withoutHelp.begin() + 1);
    EXPECT_EQ(elsewhere.Remove, withoutHelp);
    EXPECT_EQ(elsewhere.Keep, keep);
}

TEST(UninstallPlan, SamePathIgnoresCaseSlashesAndTrailingSeparators) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\Program Files\\TapeHerdsman\\Herdsman.Exe", "c:\\program files\\tapeherdsman\\HERDSMAN.EXE", true},
        {"C:\\Tape\\", "C:\\Tape", true},
        {"C:\\Tape\\\\Herdsman.Exe", "C:/Tape/Herdsman.Exe", true},
        {"C:\\", "C:", false}, // the drive's root is not the drive's current folder
        {"C:\\", "C:\\\\", true},
        {"\\\\server\\share\\x", "\\server\\share\\x", false}, // a network path keeps its leading "\\"
        {"C:\\Tape\\Herdsman.Exe", "C:\\Tape2\\Herdsman.Exe", false},
    };
    // Case, forward slashes and repeated separators are ignored. "C:\" and "C:" stay distinct, and
    // so do "\\server" and "\server".
    for (const auto& c : cases) EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(UninstallPlan, RemovalArgumentsRoundTripThroughTheParser) {
    // Folders with a trailing separator, without one, and with a doubled inner space must all come
    // back unchanged.
    for (const char* folder : {"C:\\Program Files\\TapeHerdsman\\", "D:\\x", "C:\\a  b\\"}) {
        const auto request = ParseUninstallArguments(RemovalArguments(1234, 56, 78, folder));
        ASSERT_TRUE(request) << folder;
        EXPECT_TRUE(request->Remove);
        EXPECT_EQ(request->ParentHandle, 1234u);
        EXPECT_EQ(request->ReadyEvent, 56u);
        EXPECT_EQ(request->CopyHandle, 78u);
        EXPECT_EQ(request->Folder, folder);
    }
    // Arguments that are only blanks still parse, as a request with Remove false.
    const auto ask = ParseUninstallArguments("  ");
    ASSERT_TRUE(ask);
    EXPECT_FALSE(ask->Remove);
}

TEST(UninstallPlan, RejectsArgumentsThatMakeNoSense) {
    // Refused: an unknown switch, missing or non-numeric numbers, a number too large to hold, an
    // empty folder, a second folder, and "/remove" run together with its first number.
    for (const char* arguments : {"/x", "/remove", "/remove 12", "/remove 12 34", "/remove abc 34 56 \"C:\\x\"",
                                  "/remove 12 34 56 \"\"", "/remove 12 \"C:\\x\"", "/remove 12 34 \"C:\\x\"",
                                  "/remove 99999999999999999999999 34 56 \"C:\\x\"",
                                  "/remove 12 34 56 \"C:\\x\" \"D:\\y\"", "/remove12 34 56 \"C:\\x\""}) {
        EXPECT_FALSE(ParseUninstallArguments(arguments)) << arguments;
    }
}

} // namespace

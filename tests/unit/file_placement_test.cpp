#include "payload/file_placement.h"

#include <gtest/gtest.h>

namespace {

// One table for the setup program's split and journal, herdpack's listing and the uninstaller's plan: they all
// ask the same two questions.
TEST(FilePlacement, KeptAndHelpFilesByTheirLastExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool kept;
        FilePlace place;
    };
    constexpr FilePlace D = FilePlace::Destination, H = FilePlace::Help;
    constexpr Case cases[] = {
        {"TAPES.LIB", true, D},  {"tapes.lib", true, D},  {"Tapes.LiB", true, D}, {"STOCK.DTP", true, D},
        {"stock.dTp", true, D},  {"HERD.HLP", false, H},  {"herd.hlp", false, H}, {"HERD.DLL", false, D},
        {"Herdsman.Exe", false, D},
        {"TAPES.LIB.BAK", false, D}, // only the text after the last dot counts
        {"HERD.HLP.OLD", false, D},
        {"TAPES.LIBX", false, D},
        {"LIB", false, D}, // no extension at all
        // Windows drops trailing dots and blanks when it opens a file: the name counts as it resolves.
        {"TAPES.LIB.", true, D},
        {"STOCK.DTP . ", true, D},
        {"HERD.HLP.", false, H},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeptIfPresent(c.name), c.kept);
        EXPECT_EQ(PlaceOf(c.name), c.place);
    }
}

} // namespace

#include "screens/destination_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(DestinationForm, OnlyACapitalDriveLetterAndColonPass) {
    struct Case {
        const char* text;
        bool acceptable;
    };
    const Case cases[] = {
        {"", false},
        {"C", false},
        {"C:", true},
        {"C:\\PROGRAM FILES\\TAPEHERDSMAN", true},
        {"Z:anything at all", true},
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

} // namespace

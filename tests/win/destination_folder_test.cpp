// The access list that a destination folder gets when the setup program creates it. Its descriptor is spelled out
// byte by byte, so the system's own parser reads it here. (Wine keeps no access list on its folders, so the
// scenario that reads one back from a created folder sees only what Wine makes of it.)
#include "screens/destination_dialog.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CreatedFolderSecurity, IsTheProtectedListOfAProgramFolderWithNothingElse) {
    const SECURITY_ATTRIBUTES& security = CreatedFolderSecurity;
    EXPECT_EQ(security.nLength, sizeof security);
    EXPECT_FALSE(security.bInheritHandle);
    ASSERT_TRUE(IsValidSecurityDescriptor(security.lpSecurityDescriptor));

    constexpr SECURITY_INFORMATION kEverything =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION;
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(security.lpSecurityDescriptor, SDDL_REVISION_1,
                                                                     kEverything, &text, nullptr));
    const std::string list = text;
    LocalFree(text);
    // No owner, group or audit list (the creator's own apply); protected; SYSTEM and the administrators full
    // control, users read and run (0x1200a9), each for the folder, its files and its subfolders.
    EXPECT_EQ(list, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
}

} // namespace

// Read-only files in a reinstall, with Wine run as an unprivileged user (as root it writes them anyway): an
// earlier copy of a product file that is read-only (as files copied from a CD are) is replaced like any other,
// and the new one is writable; the user's read-only library stays as it was.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/small_product.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <string>

using namespace e2e;

namespace {

TEST(ReadOnly, AReadOnlyEarlierProductFileIsReplacedAndTheUsersFilesAreKept) {
    LayEarlierInstallation();
    for (const char* name : {"README.TXT", "Herdsman.Exe", "TAPES.LIB"})
        ASSERT_TRUE(SetFileAttributesA(InDestination(name).c_str(), FILE_ATTRIBUTE_READONLY)) << name;
    ASSERT_TRUE(SetFileAttributesA(HelpFile().c_str(), FILE_ATTRIBUTE_READONLY));
    // The attribute must hold against this very user, or the scenario would prove nothing.
    HANDLE probe = CreateFileA(InDestination("README.TXT").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "a read-only file opened for writing: is Wine running as root?";
    ASSERT_FALSE(DeleteFileA(InDestination("README.TXT").c_str()));

    InstallSmallProduct();

    ExpectNewInstallation();
    for (const char* name : {"README.TXT", "Herdsman.Exe"})
        EXPECT_EQ(GetFileAttributesA(InDestination(name).c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << name;
    EXPECT_NE(GetFileAttributesA(InDestination("TAPES.LIB").c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
        << "the user's library is not touched, its attribute neither";
}

} // namespace

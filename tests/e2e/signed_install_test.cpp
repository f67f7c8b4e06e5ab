// The sample product's disk set signed as a vendor ships it (tests/e2e/signing_tests.cmake): the signed setup
// program finds its catalogue before the signature and installs every file, the signed programs included, byte
// for byte.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <string>

using namespace e2e;

namespace {

TEST(SignedInstall, TheSignedSetupProgramInstallsTheSignedProduct) {
    const std::string disk = StageDisk("dist", 1);
    CreateDirectoryA(HelpFolder().c_str(), nullptr);

    Process setup = StartSetup(disk);
    PassLicenceAndDestination(setup);
    FinishWithoutLaunch(setup);

    const std::string product = Artifact("product");
    const std::string signedPrograms = Artifact("signed");
    ExpectSameBytes(InDestination("Herdsman.Exe"), JoinPath(signedPrograms, "Herdsman.Exe"));
    ExpectSameBytes(InDestination("UnInstal.Exe"), JoinPath(signedPrograms, "UnInstal.Exe"));
    for (const char* name : {"TAPES.LIB", "HERDS.DTP", "HERDSMAN.INI", "BREEDS.DAT", "ORDER.TXT", "README.TXT"})
        ExpectSameBytes(InDestination(name), JoinPath(JoinPath(product, "files"), name));
    ExpectSameBytes(JoinPath(HelpFolder(), "HERDSMAN.HLP"), JoinPath(JoinPath(product, "files"), "HERDSMAN.HLP"));
    EXPECT_FALSE(FileExists(InDestination("Herdsman._ML"))) << "the joined archive is deleted";
}

} // namespace

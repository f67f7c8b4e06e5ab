// herdpack sign through its command line, with osslsigncode and a test certificate made for the test: a signed
// setup program reads as the unsigned one did, and a failed signing leaves every file as it was.
#include "herdpack_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture's product packed and sealed into dist/disk1/SETUP.EXE beside its one volume.
void BuildDiskSet(const Scratch& scratch) {
    // The unsigned image is written to build/, and seal below writes its output to dist/disk1 with
    // -o, so build/SETUP.EXE stays unsealed for the last step of the first test.
    scratch.WriteProduct();
    scratch.Write("build/SETUP.EXE", SignablePeImage());
    ASSERT_EQ(scratch.Herdpack("pack product.toml -o pack").Exit, 0);
    // The volume is copied beside the sealed setup program so that dist/disk1 holds both files
    // that list, verify and extract read later.
    scratch.Write("dist/disk1/Herdsman.001", scratch.Read("pack/Herdsman.001"));
    const RunResult seal = scratch.Herdpack("seal --unchecked build/SETUP.EXE pack/catalogue.trailer -o dist/disk1/SETUP.EXE");
    ASSERT_EQ(seal.Exit, 0) << seal.Err;
}

// Builds a shell command that checks the signature against the test CA with the signing tool
// itself, not with herdpack; output is thrown away, so only the exit status counts. The paths are
// single-quoted so the command survives blanks in the scratch folder.
std::string Verify(const Scratch& scratch, const std::string& program) {
    return "osslsigncode verify -CAfile '" + (scratch.Dir() / "certs/ca.pem").string() + "' -in '" +
           (scratch.Dir() / program).string() + "' >/dev/null 2>&1";
}

TEST(HerdpackSign, ASignedSetupProgramReadsAsTheUnsignedOne) {
    Scratch scratch;
    BuildDiskSet(scratch);
    MakeTestCertificate(scratch.Dir() / "certs");
    // The listing and the bytes before signing are the reference for every later comparison.
    const RunResult unsignedList = scratch.Herdpack("list dist/disk1/SETUP.EXE");
    ASSERT_EQ(unsignedList.Exit, 0) << unsignedList.Err;
    const Bytes unsignedBytes = scratch.Read("dist/disk1/SETUP.EXE");

    // PEM files, in place.
    const RunResult sign = scratch.Herdpack("sign dist/disk1/SETUP.EXE --cert certs/signer.pem --key certs/signer.key");
    ASSERT_EQ(sign.Exit, 0) << sign.Err;
    EXPECT_EQ(sign.Out, "signed 1 program\n");
    const Bytes signedBytes = scratch.Read("dist/disk1/SETUP.EXE");
    // A run that reported success but wrote no signature would leave the size unchanged and fail
    // here.
    ASSERT_GT(signedBytes.size(), unsignedBytes.size());
    EXPECT_EQ(Shell(Verify(scratch, "dist/disk1/SETUP.EXE")), 0);

    const RunResult list = scratch.Herdpack("list dist/disk1/SETUP.EXE");
    EXPECT_EQ(list.Exit, 0) << list.Err;
    // The listing must match the unsigned one exactly: the added signature must not disturb how
    // herdpack finds its catalogue.
    EXPECT_EQ(list.Out, unsignedList.Out);
    const RunResult verify = scratch.Herdpack("verify dist/disk1/SETUP.EXE --against product.toml");
    EXPECT_EQ(verify.Exit, 0) << verify.Err;
    // Extraction from the signed image must still produce files identical to the sources.
    const RunResult extract = scratch.Herdpack("extract dist/disk1/SETUP.EXE -d out --main-program Main.Exe");
    ASSERT_EQ(extract.Exit, 0) << extract.Err;
    EXPECT_EQ(scratch.Read("out/Main.Exe"), scratch.Read("src/MAIN.EXE"));
    EXPECT_EQ(scratch.Read("out/Help.hlp"), scratch.Read("src/HELP.HLP"));

    // Signed again, now from a password-protected PKCS#12 file, into a copy: the old signature is replaced.
    setenv("HERD_TEST_PASSWORD", kTestSigningPassword, 1);
    // The password is passed by the name of an environment variable, not on the command line, and
    // the result goes to a copy given with -o.
    const RunResult again = scratch.Herdpack("sign dist/disk1/SETUP.EXE -o resigned/SETUP.EXE --pkcs12 certs/signer.p12 "
                                             "--password-env HERD_TEST_PASSWORD");
    // Unset at once, so no later herdpack run in this process inherits the password.
    unsetenv("HERD_TEST_PASSWORD");
    ASSERT_EQ(again.Exit, 0) << again.Err;
    // With -o the input is left as it was, byte for byte.
    EXPECT_EQ(scratch.Read("dist/disk1/SETUP.EXE"), signedBytes);
    // The copy verifies, although its input already carried a signature.
    EXPECT_EQ(Shell(Verify(scratch, "resigned/SETUP.EXE")), 0);
    EXPECT_EQ(scratch.Herdpack("list resigned/SETUP.EXE").Out, unsignedList.Out);

    // Sealing comes first: a signed program is not sealed again.
    const RunResult seal = scratch.Herdpack("sign build/SETUP.EXE --cert certs/signer.pem --key certs/signer.key");
    // build/SETUP.EXE is the unsealed image from BuildDiskSet, now signed in place.
    ASSERT_EQ(seal.Exit, 0) << seal.Err;
    const RunResult late = scratch.Herdpack("seal build/SETUP.EXE pack/catalogue.trailer -o late/SETUP.EXE");
    // Sealing a signed program must fail, and the message must name the required order.
    EXPECT_NE(late.Exit, 0);
    EXPECT_NE(late.Err.find("seal it first, then sign"), std::string::npos) << late.Err;
}

TEST(HerdpackSign, AFailedSigningLeavesEveryFileAsItWas) {
    Scratch scratch;
    BuildDiskSet(scratch);
    MakeTestCertificate(scratch.Dir() / "certs");
    // A file with no PE headers, used as the second program in a two-program case.
    scratch.Write("notes.txt", std::string("not a program\n"));
    struct Case {
        const char* What;
        const char* Password; // nullptr: HERD_TEST_PASSWORD unset
        std::string Arguments;
        std::string Error;
    };
    // The trailing blank lets each case append its options.
    const std::string setup = "dist/disk1/SETUP.EXE ";
    const std::vector<Case> cases{
        {"wrong password", "wrong", setup + "--pkcs12 certs/signer.p12 --password-env HERD_TEST_PASSWORD",
         "herdpack: cannot sign dist/disk1/SETUP.EXE: osslsigncode: Failed to parse PKCS#12 file"},
        {"password variable unset", nullptr, setup + "--pkcs12 certs/signer.p12 --password-env HERD_TEST_PASSWORD",
         "herdpack: the environment variable HERD_TEST_PASSWORD (--password-env) is not set"},
        {"missing key", nullptr, setup + "--cert certs/signer.pem --key certs/none.key",
         "herdpack: cannot open certs/none.key: no such file"},
        {"no certificate", nullptr, setup, "herdpack: sign needs either --pkcs12 FILE or --cert FILE with --key FILE"},
        {"two kinds of certificate", nullptr, setup + "--pkcs12 certs/signer.p12 --cert certs/signer.pem",
         "herdpack: sign needs either"},
        // Two programs are signed together or not at all: the second is no program.
        {"one of two is no program", nullptr, setup + "notes.txt --cert certs/signer.pem --key certs/signer.key",
         "herdpack: notes.txt is not a Windows program (no PE headers)"},
        {"no signing tool", nullptr, setup + "--cert certs/signer.pem --key certs/signer.key --osslsigncode /nonexistent/osslsigncode",
         "herdpack: cannot run /nonexistent/osslsigncode: No such file or directory"},
    };
    // A listing of the whole scratch tree before any case, so a leftover temporary file or a
    // partial output from any case shows up below.
    const std::vector<std::string> before = scratch.Listing();
    const Bytes setupBefore = scratch.Read("dist/disk1/SETUP.EXE");
    for (const Case& c : cases) {
        // Only cases with a password set the variable, and it is unset after each run, so the
        // unset-variable case really sees none.
        if (c.Password) setenv("HERD_TEST_PASSWORD", c.Password, 1);
        const RunResult run = scratch.Herdpack("sign " + c.Arguments);
        unsetenv("HERD_TEST_PASSWORD");
        EXPECT_EQ(run.Exit, 1) << c.What;
        // rfind(x, 0) == 0 tests for a prefix, so a case such as the two kinds of certificate
        // checks only the start of the message.
        EXPECT_EQ(run.Err.rfind(c.Error, 0), 0u) << c.What << ": " << run.Err;
        // Exactly one newline, at the very end. For an empty Err both sides are npos, but the
        // prefix check above already fails then.
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << c.What << ": one line, not " << run.Err;
        EXPECT_EQ(scratch.Listing(), before) << c.What;
        // The setup program's bytes are compared as well as the tree listing.
        EXPECT_EQ(scratch.Read("dist/disk1/SETUP.EXE"), setupBefore) << c.What;
    }
}

} // namespace

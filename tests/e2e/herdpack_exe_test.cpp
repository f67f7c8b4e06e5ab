// herdpack.exe as a vendor on Windows runs it: building the sample product's disk set from Windows paths gives the
// bytes that the Linux herdpack built for this build, it reads the signed disk set back, and a bad description gets the same
// one line as on Linux (tests/packer/expected). One Wine start; herdpack.exe runs several times inside it.
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

struct HerdpackRun {
    DWORD Exit = 0;
    std::string Out;
    std::string Err;
};

// Runs herdpack.exe in folder with its two output streams in files of a folder of their own (the working folder
// may be the source tree).
HerdpackRun Herdpack(const std::string& folder, const std::string& arguments) {
    static const std::string streams = MakeTempFolder("herdpack-streams");
    const std::string outPath = JoinPath(streams, "herdpack.out");
    const std::string errPath = JoinPath(streams, "herdpack.err");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    };
    HANDLE out = create(outPath);
    HANDLE err = create(errPath);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    const std::string program = Artifact("herdpack");
    std::string command = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw DriverError("cannot start " + program + ": error " + std::to_string(GetLastError()));
    // Packing under the emulated i686 Wine takes a while.
    const DWORD waited = WaitForSingleObject(process.hProcess, 240000);
    HerdpackRun run;
    GetExitCodeProcess(process.hProcess, &run.Exit);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0) throw DriverError("herdpack.exe " + arguments + " did not finish");
    run.Out = ReadFileBytes(outPath);
    run.Err = ReadFileBytes(errPath);
    return run;
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(HerdpackExe, PacksAsTheLinuxHerdpackAndReadsTheSignedDiskSet) {
    const std::string work = MakeTempFolder("herdpack");
    // Windows paths of every kind: the description relative to the working folder with a backslash (its own file
    // names then relative to its folder), the programs and the output with drive letters, a file's name in
    // another letter case than the description's.
    const std::string product = Artifact("product");
    const std::string out = JoinPath(work, "out");
    const HerdpackRun build = Herdpack(
        FolderOf(product), "build product\\TapeHerdsman.toml --out \"" + out + "\" --setup-stub \"" +
                               Artifact("setup_defaults") + "\" --uninstaller-stub \"" + Artifact("uninstal_exe") +
                               "\" --file \"HERDSMAN.EXE=" + Artifact("herdsman_exe") + "\"");
    ASSERT_EQ(build.Exit, 0u) << build.Err;
    // The whole disk set, byte for byte the one that the Linux herdpack built from the same stubs.
    const std::string linuxDisk = JoinPath(Artifact("linux_dist"), "disk1");
    const std::string disk = JoinPath(out, "disk1");
    const std::vector<std::string> written{"Herdsman.001", "SETUP.EXE"};
    for (const std::string& name : written)
        EXPECT_TRUE(ReadFileBytes(JoinPath(disk, name)) == ReadFileBytes(JoinPath(linuxDisk, name)))
            << name << " differs from the Linux herdpack's";
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{"disk1"}) << "one disk, no temporary file";
    EXPECT_EQ(ListFolder(disk), written) << "nothing else, no temporary file";

    // The signed disk set: its catalogue is the packed one, it extracts to the product and verifies.
    const std::string setup = JoinPath(JoinPath(Artifact("signed_dist"), "disk1"), "SETUP.EXE");
    const std::string signedPrograms = Artifact("signed");
    const HerdpackRun list = Herdpack(work, "list --porcelain \"" + setup + "\"");
    ASSERT_EQ(list.Exit, 0u) << list.Err;
    const HerdpackRun packed =
        Herdpack(work, "list --porcelain \"" + JoinPath(FolderOf(signedPrograms), "catalogue.trailer") + "\"");
    EXPECT_FALSE(list.Out.empty());
    EXPECT_EQ(list.Out, packed.Out);

    const HerdpackRun extract = Herdpack(work, "extract \"" + setup + "\" -d extracted");
    ASSERT_EQ(extract.Exit, 0u) << extract.Err;
    const std::string extracted = JoinPath(work, "extracted");
    EXPECT_TRUE(ReadFileBytes(JoinPath(extracted, "Herdsman.Exe")) ==
                ReadFileBytes(JoinPath(signedPrograms, "Herdsman.Exe")));
    EXPECT_TRUE(ReadFileBytes(JoinPath(extracted, "UnInstal.Exe")) ==
                ReadFileBytes(JoinPath(signedPrograms, "UnInstal.Exe")));
    const std::string files = JoinPath(product, "files");
    for (const char* name : {"HERDSMAN.HLP", "TAPES.LIB", "HERDS.DTP", "HERDSMAN.INI", "BREEDS.DAT", "ORDER.TXT", "README.TXT"})
        EXPECT_TRUE(ReadFileBytes(JoinPath(extracted, name)) == ReadFileBytes(JoinPath(files, name))) << name;

    const HerdpackRun verify =
        Herdpack(work, "verify \"" + setup + "\" --against \"" + JoinPath(product, "TapeHerdsman.toml") +
                           "\" --file \"Herdsman.Exe=" + JoinPath(signedPrograms, "Herdsman.Exe") +
                           "\" --file \"UnInstal.Exe=" + JoinPath(signedPrograms, "UnInstal.Exe") + "\"");
    EXPECT_EQ(verify.Exit, 0u) << verify.Err;

    // A bad description: the one line that the Linux herdpack prints for it.
    const std::string expected = Artifact("expected");
    CopyFileTo(JoinPath(expected, "bad_description.toml"), work);
    const HerdpackRun bad = Herdpack(work, "pack bad_description.toml -o bad");
    EXPECT_EQ(bad.Exit, 1u);
    EXPECT_EQ(WithoutCarriageReturns(bad.Err), ReadFileBytes(JoinPath(expected, "bad_description.stderr")));
    EXPECT_FALSE(FolderExists(JoinPath(work, "bad")));
}

} // namespace

// ReadPayloadCatalogue reads the trailer of the running program's own file. The test therefore runs a copy of
// this very test program with a trailer appended, and lets that copy report what it read.
#include "payload/catalogue_format.h"
#include "payload/catalogue_reader.h"
#include "setup/install_state.h"
#include "tests/win/scratch_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kProbeVariable = "HERD_CATALOGUE_PROBE";

std::string OwnPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs in the copy only: reads the catalogue and writes it out as "decoded<TAB>N", then one line per entry.
TEST(CatalogueReader, ProbeChild) {
    const char* output = std::getenv(kProbeVariable);
    if (!output) GTEST_SKIP() << "runs only inside a copy with a trailer";
    std::ofstream out(output, std::ios::binary);
    if (!ReadPayloadCatalogue()) {
        out << "damaged\n";
        return;
    }
    out << InstallState.DecodedSize << '\t' << InstallState.Catalogue.size() << '\n';
    for (const CatalogueEntry& entry : InstallState.Catalogue)
        out << entry.Name << '\t' << entry.Offset << '\t' << entry.Size << '\n';
}

enum class Signature { None, Signed, TableInsideTheImage };

// Signs a program as the signing tool lays it out (zero padding to 8 bytes, then the certificate table, named by
// the security directory), with a stand-in for the table; or names a table that starts inside the image.
void AppendSignature(std::string& file, Signature signature) {
    if (signature == Signature::None) return;
    const auto at = [&file](std::size_t offset) { return reinterpret_cast<std::uint8_t*>(file.data() + offset); };
    const auto peOffset = static_cast<std::size_t>(ReadInt32Le(at(0x3C)));
    const std::size_t optional = peOffset + 24;
    const std::size_t directories = optional + (file[optional + 1] == 0x02 ? 112 : 96); // PE32+ or PE32
    file.resize((file.size() + 7) / 8 * 8, '\0');
    const std::size_t table = signature == Signature::Signed ? file.size() : 0x200;
    file.append(64, '\x5A');
    WriteInt32Le(at(directories + 32), static_cast<std::int32_t>(table));
    WriteInt32Le(at(directories + 36), static_cast<std::int32_t>(file.size() - table));
}

// A copy of this program with the trailer behind it, run until it has reported.
std::string ReadThroughACopy(const Bytes& trailer, const std::string& tag, Signature signature = Signature::None) {
    const std::string stem = ScratchPath("herd_catalogue") + tag;
    const std::string copy = stem + ".exe";
    const std::string report = stem + ".txt";
    {
        std::string program = ReadText(OwnPath());
        program.append(trailer.begin(), trailer.end());
        AppendSignature(program, signature);
        std::ofstream out(copy, std::ios::binary);
        out.write(program.data(), static_cast<std::streamsize>(program.size()));
    }
    SetEnvironmentVariableA(kProbeVariable, report.c_str());
    std::string command = "\"" + copy + "\" --gtest_filter=CatalogueReader.ProbeChild";
    // The copy's own test report would only clutter this one's.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(nul);
    SetEnvironmentVariableA(kProbeVariable, nullptr);
    EXPECT_TRUE(started) << GetLastError();
    std::string text;
    if (started) {
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        text = ReadText(report);
    }
    DeleteFileA(copy.c_str());
    DeleteFileA(report.c_str());
    return text;
}

void AppendRecord(Bytes& bytes, std::uint8_t length, const std::string& field, std::int32_t offset,
                  std::int32_t size) {
    bytes.push_back(length);
    std::string padded = field;
    padded.resize(kMaxNameLength, '\0');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
    std::uint8_t number[4];
    WriteInt32Le(number, offset);
    bytes.insert(bytes.end(), number, number + 4);
    WriteInt32Le(number, size);
    bytes.insert(bytes.end(), number, number + 4);
}

Bytes Tail(std::uint8_t count, std::int32_t decoded) {
    Bytes tail{count, 0, 0, 0, 0};
    WriteInt32Le(tail.data() + 1, decoded);
    return tail;
}

TEST(CatalogueReader, ReadsTheTrailerOfItsOwnProgram) {
    struct Case {
        const char* Name;
        Bytes Trailer;
        std::string Expected;
    };
    Bytes example;
    AppendRecord(example, 5, "A.DLL\x01\x02garbage", 1000, 200);
    AppendRecord(example, 5, "B.HLPLONGERNAME.TXT", 1200, 50); // the tail of a longer name stays behind
    const Bytes exampleTail = Tail(2, 1250);
    example.insert(example.end(), exampleTail.begin(), exampleTail.end());

    Bytes longName;
    AppendRecord(longName, 25, "NINETEEN.CHARACTERS", 7, 8); // cut to the field, the offset stays out
    const Bytes longNameTail = Tail(1, -3);
    longName.insert(longName.end(), longNameTail.begin(), longNameTail.end());

    const std::vector<Case> cases{
        {"WorkedExample", example, "1250\t2\nA.DLL\t1000\t200\nB.HLP\t1200\t50\n"},
        {"NoEntries", Tail(0, 77), "77\t0\n"},
        {"NameLengthAbove19", longName, "-3\t1\nNINETEEN.CHARACTERS\t7\t8\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadThroughACopy(c.Trailer, c.Name), c.Expected) << c.Name;
}

TEST(CatalogueReader, ASignedProgramIsReadBeforeItsCertificateTable) {
    Bytes example;
    AppendRecord(example, 5, "A.DLL", 1000, 200);
    const Bytes tail = Tail(1, 0x00000400); // ends in zero bytes, as the padding does
    example.insert(example.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadThroughACopy(example, "Signed", Signature::Signed), "1024\t1\nA.DLL\t1000\t200\n");
    EXPECT_EQ(ReadThroughACopy(example, "TableInsideTheImage", Signature::TableInsideTheImage), "damaged\n");
}

} // namespace

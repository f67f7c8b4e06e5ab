// The path and name rules on East Asian Windows: a double-byte character's second byte may be 0x5C ("\") or
// 0x7C ("|"), and must count as part of its character in every rule that looks for a separator or a last
// character.
#include "payload/extraction_rules.h"
#include "product/programs/uninstall_plan.h"
#include "runtime/code_page.h"
#include "runtime/path.h"
#include "screens/destination_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct CodePageRanges {
    unsigned CodePage;
    std::vector<std::pair<int, int>> LeadBytes; // inclusive ranges
};

// The lead bytes of Windows' double-byte ANSI code pages; a single-byte code page has none.
const CodePageRanges kTables[] = {
    {932, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {936, {{0x81, 0xFE}}},
    {949, {{0x81, 0xFE}}},
    {950, {{0x81, 0xFE}}},
    {1252, {}},
    {0, {}}, // not yet set: herdpack, and the Windows programs before they ask
};

TEST(CodePage, LeadBytesAreExactlyTheTabledRanges) {
    for (const CodePageRanges& table : kTables) {
        for (int byte = 0; byte <= 0xFF; ++byte) {
            bool lead = false;
            for (const auto& [first, last] : table.LeadBytes) lead = lead || (byte >= first && byte <= last);
            EXPECT_EQ(IsLeadByte(table.CodePage, static_cast<unsigned char>(byte)), lead)
                << "code page " << table.CodePage << ", byte 0x" << std::hex << byte;
        }
    }
}

// Every edge of every lead-byte range, with the two trail bytes that look like path punctuation: a folder that
// ends in such a character ends in no separator, a name holding one is plain, and the text stays as it was.
TEST(CodePage, TrailBytes5CAnd7CBelongToTheirCharacterInEveryRule) {
    for (const CodePageRanges& table : kTables) {
        for (const auto& [first, last] : table.LeadBytes) {
            for (const int lead : {first, last}) {
                for (const char trail : {'\x5C', '\x7C'}) {
                    const unsigned cp = table.CodePage;
                    const std::string ch{static_cast<char>(lead), trail};
                    const std::string folder = "C:\\Program Files\\" + ch;
                    SCOPED_TRACE("code page " + std::to_string(cp) + ", character " + std::to_string(lead) + "/" +
                                 std::to_string(static_cast<unsigned char>(trail)));
                    EXPECT_FALSE(EndsWithChar(folder, '\\', cp));
                    EXPECT_EQ(LastCharStart(folder, cp), folder.size() - 2);
                    EXPECT_EQ(PathJoin(folder, "Herdsman.Exe", cp), folder + "\\Herdsman.Exe");
                    EXPECT_EQ(PathJoin(folder + "\\", "Herdsman.Exe", cp), folder + "\\Herdsman.Exe");
                    EXPECT_EQ(FolderPart(folder + "\\Herdsman.Exe", cp), folder + "\\");
                    EXPECT_EQ(FolderPart(folder, cp), "C:\\Program Files\\");
                    EXPECT_EQ(FileExtension("A.T" + ch, cp), ".T" + ch);
                    EXPECT_TRUE(IsAcceptableDestination(folder, cp));
                    EXPECT_TRUE(IsAcceptableDestination(folder + "\\", cp));
                    EXPECT_FALSE(IsAcceptableDestination(folder + ".\\", cp));
                    EXPECT_EQ(CheckFileName(ch + ".TXT", cp), FileNameFault::None);
                    // 0x7E is a second byte too, not the "~" of a short name.
                    EXPECT_EQ(CheckFileName(std::string{static_cast<char>(lead), '~'} + "1.TXT", cp),
                              FileNameFault::None);
                    EXPECT_EQ(CheckFileName(ch + "\\.TXT", cp), FileNameFault::NotPlain);
                    EXPECT_EQ(NormalPath(folder + "\\", cp), UpperAscii(folder, cp));
                    EXPECT_EQ(NormalPath(folder + "\\\\x", cp), UpperAscii(folder + "\\x", cp));
                    EXPECT_FALSE(SamePath(folder, "C:\\Program Files\\" + std::string(1, static_cast<char>(lead)), cp));
                    // The same bytes read in a single-byte code page: the trail byte is a "\" or "|" there.
                    EXPECT_EQ(PathJoin(folder, "A", 1252), trail == '\\' ? folder + "A" : folder + "\\A");
                    EXPECT_EQ(CheckFileName(ch + ".TXT", 1252), FileNameFault::NotPlain);
                }
            }
        }
    }
}

TEST(CodePage, MixedTextIsWalkedFromItsStart) {
    const struct {
        unsigned cp;
        const char* text;
        std::size_t lastStart;
        bool endsInBackslash;
    } cases[] = {
        {932, "C:\\\x8B\x40\x94\x5C", 5, false},        // "C:\機能"
        {932, "C:\\\x8B\x40\x94\x5C\\", 7, true},       // "C:\機能\"
        {932, "AB\x81\x81\x5C", 4, true},               // 0x81 0x81 is one character: the "\" after it is real
        {932, "A\x81\x81\x81\x5C", 3, false},           // 0x81 0x81, then 0x81 0x5C
        {932, "AB\x94", 2, false},                      // a lead byte at the very end stands alone
        {932, "\xA0\x5C", 1, true},                     // half-width katakana 0xA0-0xDF are single bytes
        {936, "\xD6\xD0\x5C\xCE\xC4\\", 5, true},       // GBK: two characters, then "\"
        {949, "\xC7\x5C\x5C", 2, true},                 // UHC: 0xC7 0x5C, then "\"
        {950, "\xA5\x5C", 0, false},                    // Big5: 功
        {950, "", std::string::npos, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastCharStart(c.text, c.cp), c.lastStart) << c.cp << " " << c.text;
        EXPECT_EQ(EndsWithChar(c.text, '\\', c.cp), c.endsInBackslash) << c.cp << " " << c.text;
    }
    // Letters are put in capitals, second bytes never ("\x82\x61" is not "\x82\x41").
    EXPECT_EQ(UpperAscii("a\x82\x61" "b", 932), "A\x82\x61" "B");
    EXPECT_EQ(UpperAscii("a\x82\x61" "b", 1252), "A\x82\x41" "B");
    EXPECT_FALSE(SamePath("C:\\\x82\x61", "C:\\\x82\x41", 932));
    EXPECT_EQ(FindLastCharOf("C:\\\x94\x5C" "A\\\x94\x5C", "\\:", 932), 6u);
    EXPECT_EQ(FindFirstCharOf("\x94\x5C" "A|", "\\|", 932), 3u);
}

TEST(CodePage, TheProcessCodePageIsTheDefault) {
    const unsigned saved = AnsiCodePage();
    SetAnsiCodePage(932);
    EXPECT_EQ(PathJoin("C:\\\x94\x5C", "A"), "C:\\\x94\x5C\\A");
    SetAnsiCodePage(1252);
    EXPECT_EQ(PathJoin("C:\\\x94\x5C", "A"), "C:\\\x94\x5C" "A");
    SetAnsiCodePage(saved);
}

TEST(UninstallCommand, QuotedAndBareFormsNameTheSameProgram) {
    const struct {
        const char* command;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\TapeHerdsman\\UnInstal.Exe\"", "C:\\Program Files\\TapeHerdsman\\UnInstal.Exe"},
        {"C:\\Program Files\\TapeHerdsman\\UnInstal.Exe", "C:\\Program Files\\TapeHerdsman\\UnInstal.Exe"},
        {"  \"C:\\TAPE\\UnInstal.Exe\"  ", "C:\\TAPE\\UnInstal.Exe"},
        {"\"C:\\TAPE\\UnInstal.Exe\" /x", ""}, // arguments: not a command this setup program wrote
        {"\"C:\\TAPE\\UnInstal.Exe", ""},      // no closing mark
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UninstallCommandProgram(c.command), c.program) << c.command;
}

} // namespace

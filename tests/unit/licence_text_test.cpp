/*
 * Tests for BuildLicenceText: the text must open with the product name followed by "software",
 * name the product 18 times as a whole word, and split at blank lines into twelve single-line
 * pieces with fixed headings and a fixed count of names in each.
 */
#include "screens/licence_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Pieces are the texts between "\r\n\r\n" separators, so n separators give n + 1 pieces;
// "A\r\n\r\nB" gives {"A", "B"}, a text without one gives itself, and two separators in a row give
// an empty piece.
std::vector<std::string> SplitAtBlankLines(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n\r\n", start)) != std::string::npos; start = at + 4) {
        pieces.push_back(text.substr(start, at - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// Occurrences of the name as a whole word (no letter or digit on either side).
int CountWord(const std::string& text, const std::string& word) {
    int count = 0;
    // The next search starts one past the last hit, so overlapping hits are counted too; a hit
    // glued to a letter or digit is still counted but fails the test.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const std::size_t end = at + word.size();
        const bool endsWord = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        EXPECT_TRUE(startsWord && endsWord) << "name glued to a word at " << at;
        ++count;
    }
    return count;
}

TEST(LicenceText, BeginsWithTheProductAndTheWordSoftware) {
    const std::string text = BuildLicenceText("TapeHerdsman");
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the sentence.
    EXPECT_EQ(text.rfind("You may only use the TapeHerdsman software ", 0), 0u);
    EXPECT_EQ(CountWord(text, "TapeHerdsman"), 18);
}

TEST(LicenceText, HasTheFixedPiecesHeadingsAndNamePlaces) {
    const std::string name = "Qzxv";
    const std::string text = BuildLicenceText(name);
    const auto pieces = SplitAtBlankLines(text);
    // Twelve pieces means exactly eleven blank-line separators.
    ASSERT_EQ(pieces.size(), 12u);

    EXPECT_EQ(pieces[0].back(), ':');
    EXPECT_EQ(pieces[1], "LICENSE TO USE ");
    EXPECT_EQ(pieces[3], "SOFTWARE MAINTENANCE");
    EXPECT_EQ(pieces[5], "LIMITED WARRANTY AND DISCLAIMER OF WARRANTY");
    EXPECT_EQ(pieces[9], "ACKNOWLEDGMENT");

    // These counts add up to 18, the same total the first test expects for the whole text.
    const int namesPerPiece[12] = {1, 0, 7, 0, 1, 0, 4, 1, 2, 0, 1, 1};
    int total = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_FALSE(pieces[i].empty()) << "piece " << i + 1;
        // Pieces hold no separators, so any '\n' left in one is a line break other than a blank
        // line.
        EXPECT_EQ(pieces[i].find('\n'), std::string::npos) << "piece " << i + 1 << " has a stray line break";
        EXPECT_EQ(CountWord(pieces[i], name), namesPerPiece[i]) << "piece " << i + 1;
        total += namesPerPiece[i];
    }
    EXPECT_EQ(total, 18);
    // The trademark sentence ends the text, without a final line break, after the maker's and product's names.
    EXPECT_NE(pieces[11].find(" and " + name + " "), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

} // namespace

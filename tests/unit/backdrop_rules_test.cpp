/*
 * Tests the pure rules behind the setup backdrop: the top-to-bottom gradient, the title's
 * luminance and shadow, and where the logo and the notice sit at a given DPI. The gradient is read
 * as the painter reads it, as RowColours does: StartGradient fixes Steps and Band from the two
 * colours and the height, then each row takes JoinColour(walk.Current) and FinishGradientRow
 * advances the walk. The cases fit a band of height / 255 rows in which each channel moves one
 * unit toward its target and stops there.
 */
#include "screens/backdrop_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Blue sits in bits 16 to 23, which is why the expected blues below are shifted left by 16.
constexpr std::uint32_t kBlue = 0x00FF0000;
constexpr std::uint32_t kBlack = 0x00000000;

// The colour of every row, walked the way the painter walks it.
std::vector<std::uint32_t> RowColours(std::uint32_t top, std::uint32_t bottom, std::int32_t height) {
    // The walk is read before FinishGradientRow, so row 0 always carries the top colour.
    GradientWalk walk = StartGradient(top, bottom, height);
    std::vector<std::uint32_t> rows;
    for (std::int32_t y = 0; y < height; ++y) {
        rows.push_back(JoinColour(walk.Current));
        FinishGradientRow(walk);
    }
    return rows;
}

// Returns -1 when the colour never appears.
std::int32_t FirstRowOf(const std::vector<std::uint32_t>& rows, std::uint32_t colour) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y] == colour) return static_cast<std::int32_t>(y);
    }
    return -1;
}

TEST(BackdropGradient, DefaultColoursReachBlackAtTheBandRule) {
    struct Case {
        std::int32_t height;
        std::int32_t band;
        std::int32_t firstBlackRow;
    };
    // Blue 255 to 0 takes 255 steps: 768 rows give band 3 and black first at 255 * 3 = 765, 600
    // rows give band 2 and 510, 1024 rows give band 4 and 1020.
    for (const Case c : {Case{768, 3, 765}, Case{600, 2, 510}, Case{1024, 4, 1020}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(StartGradient(kBlue, kBlack, c.height).Band, c.band);
        const auto rows = RowColours(kBlue, kBlack, c.height);
        EXPECT_EQ(FirstRowOf(rows, kBlack), c.firstBlackRow);
        // Every band of rows shares one colour, one unit of blue below the band before it.
        for (std::int32_t y = 0; y < c.firstBlackRow; ++y) {
            // With band 3, row 7 holds 255 - 7 / 3 = 253.
            EXPECT_EQ(rows[y], static_cast<std::uint32_t>(255 - y / c.band) << 16) << "row " << y;
        }
        for (std::int32_t y = c.firstBlackRow; y < c.height; ++y) EXPECT_EQ(rows[y], kBlack) << "row " << y;
    }
}

TEST(BackdropGradient, FewerRowsThanStepsStepsEveryRowAndStopsShort) {
    // 200 rows are fewer than the 255 steps, so band 0 moves one unit per row; row 199 is 255 -
    // 199 = 56 and black is never reached.
    const auto rows = RowColours(kBlue, kBlack, 200);
    EXPECT_EQ(StartGradient(kBlue, kBlack, 200).Band, 0);
    EXPECT_EQ(rows[0], kBlue);
    EXPECT_EQ(rows[1], 254u << 16);
    EXPECT_EQ(rows[199], 56u << 16);
}

TEST(BackdropGradient, EqualColoursMeanNoSteps) {
    EXPECT_EQ(StartGradient(0x00336699, 0x00336699, 768).Steps, 0);
}

TEST(BackdropGradient, LargestDifferenceSetsTheBandAndSmallerOnesStayAtTheirTarget) {
    // Red 10 -> 0, green 200 -> 0, blue 0 -> 100: 200 steps, band 3 on 600 rows.
    const std::uint32_t top = JoinColour({10, 200, 0});
    const std::uint32_t bottom = JoinColour({0, 0, 100});
    // The largest difference, green's 200, sets the band: 600 / 200 = 3.
    EXPECT_EQ(StartGradient(top, bottom, 600).Band, 3);
    const auto rows = RowColours(top, bottom, 600);
    EXPECT_EQ(SplitColour(rows[29]).Red, 1);
    EXPECT_EQ(SplitColour(rows[30]).Red, 0);
    // Red reaches 0 at row 10 * 3 = 30 and stays there.
    EXPECT_EQ(SplitColour(rows[599]).Red, 0);
    EXPECT_EQ(SplitColour(rows[297]).Blue, 99);
    // Blue reaches 100 at row 100 * 3 = 300 and rises no further.
    EXPECT_EQ(SplitColour(rows[300]).Blue, 100);
    EXPECT_EQ(SplitColour(rows[599]).Blue, 100);
    // Green would need 600 rows; row 599 holds 200 - 599 / 3 = 1.
    EXPECT_EQ(SplitColour(rows[599]).Green, 1);
}

TEST(BackdropGradient, ChannelsClimbTowardALighterBottomWithoutWrapping) {
    // Black to white over 300 rows is band 1, so white arrives at row 255 and holds without
    // wrapping past 0xFF.
    const auto rows = RowColours(kBlack, 0x00FFFFFF, 300);
    EXPECT_EQ(rows[0], kBlack);
    EXPECT_EQ(rows[1], 0x00010101u);
    EXPECT_EQ(rows[255], 0x00FFFFFFu);
    EXPECT_EQ(rows[299], 0x00FFFFFFu);
}

TEST(BackdropTitle, LuminanceRoundsHalvesToEvenAndSetsTheShadow) {
    struct Case {
        const char* what;
        RgbChannels title;
        std::int32_t luminance;
        std::uint32_t shadow;
    };
    // The cases fit weights of 0.30, 0.59 and 0.11: 0.59 * 179 + 0.11 * 199 = 127.5. Luminance 128
    // and above gets a black shadow, 126 and below a white one.
    const Case cases[] = {
        {"default yellow", {255, 255, 0}, 227, kBlack},
        {"grey, exactly 128", {128, 128, 128}, 128, kBlack},
        {"127.5 rounds up to even 128", {0, 179, 199}, 128, kBlack},
        {"128.5 rounds down to even 128", {0, 171, 251}, 128, kBlack},
        {"126.5 rounds down to even 126", {0, 176, 206}, 126, 0x00FFFFFF},
        {"dark blue", {0, 0, 128}, 14, 0x00FFFFFF},
        {"white", {255, 255, 255}, 255, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TitleLuminance(JoinColour(c.title)), c.luminance);
        EXPECT_EQ(ShadowColour(JoinColour(c.title)), c.shadow);
    }
}

TEST(BackdropLayout, LogoIsCentredAboveTheBottomAndNoticeSitsBottomRight) {
    // The logo is 204 wide: (1024 - 204) / 2 = 410, and its top is 72 above the bottom.
    EXPECT_EQ(LogoPosition(1024, 768).X, 410);
    EXPECT_EQ(LogoPosition(1024, 768).Y, 696);
    // (801 - 204) / 2 = 298.5 comes out as 298: the odd pixel is dropped.
    EXPECT_EQ(LogoPosition(801, 600).X, 298);
    // The notice is placed 200 in from the right edge and 20 above the bottom.
    EXPECT_EQ(NoticePosition(800, 600).X, 600);
    EXPECT_EQ(NoticePosition(800, 600).Y, 580);
}

TEST(BackdropLayout, LengthsFollowTheScreensDpi) {
    struct Case {
        std::int32_t dpi, length, scaled;
    };
    // Rounded to the nearest pixel as MulDiv rounds: halves away from zero.
    constexpr Case cases[] = {{96, 44, 44}, {120, 44, 55}, {144, 44, 66}, {192, 204, 408}, {144, 25, 38},
                              {120, 10, 13}, {144, -3, -5}, {72, 66, 50}};
    for (const Case& c : cases) EXPECT_EQ(ScaleToDpi(c.length, c.dpi), c.scaled) << c.length << " at " << c.dpi;

    // At 200 % on 2048 x 1536 the logo is twice as large and as far from the edges as at 100 % on 1024 x 768.
    EXPECT_EQ(LogoPosition(2048, 1536, 192).X, 2 * LogoPosition(1024, 768).X);
    EXPECT_EQ(LogoPosition(2048, 1536, 192).Y, 2 * LogoPosition(1024, 768).Y);
    EXPECT_EQ(NoticePosition(2048, 1536, 192).X, 2 * NoticePosition(1024, 768).X);
    EXPECT_EQ(NoticePosition(2048, 1536, 192).Y, 2 * NoticePosition(1024, 768).Y);
    // At 150 % the logo is 306 pixels wide and its top 108 above the bottom.
    EXPECT_EQ(LogoPosition(1536, 1152, 144).X, 768 - 153);
    EXPECT_EQ(LogoPosition(1536, 1152, 144).Y, 1152 - 108);
}

} // namespace

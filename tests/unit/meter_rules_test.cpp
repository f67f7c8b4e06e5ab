#include "screens/meter_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct MeterCase {
    std::int32_t done, total, span;
    std::int32_t percent, width;
    const char* why;
};

// Widths were worked out with exact rational arithmetic: 40-bit roundings of the fraction and of the
// product, then halves to even.
constexpr MeterCase kMeterCases[] = {
    {0, 1310000, 270, 0, 0, "nothing done: empty bar, 0%"},
    {1, 8, 270, 12, 34, "12.5 % rounds down to the even 12"},
    {27, 200, 270, 14, 36, "13.5 % rounds up to the even 14"},
    {1, 40, 270, 2, 7, "2.5 % is a true tie, though 1/40 is inexact in binary"},
    {6550, 1310000, 270, 0, 1, "0.5 % of the assembly constant"},
    {19650, 1310000, 270, 2, 4, "1.5 % of the assembly constant"},
    {1310000, 1310000, 270, 100, 270, "100 %: the bar spans BarSpan pixels"},
    {1716100, 1310000, 270, 131, 354, "above 100 % the bar grows past the frame"},
    {1, 4, 10, 25, 2, "width 2.5 rounds to the even 2"},
    {3, 4, 10, 75, 8, "width 7.5 rounds to the even 8"},
    {29, 108, 270, 27, 72, "72.5 stays a tie after both roundings: 72, where plain doubles give 73"},
    {49, 108, 270, 45, 123, "the 40-bit fraction lifts the tie 122.5 to 123"},
    {1, 12, 270, 8, 22, "the second rounding brings 22.5+ back to the tie 22.5: 22"},
    {7, 12, 270, 58, 158, "the second rounding brings 157.5- back to the tie 157.5: 158"},
};

TEST(MeterRules, PercentAndBarWidth) {
    for (const MeterCase& c : kMeterCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(MeterPercent(c.done, c.total), c.percent);
        EXPECT_EQ(MeterBarWidth(c.done, c.total, c.span), c.width);
    }
}

TEST(MeterRules, FailedWriteCountAndHugeOvershootStayInRange) {
    // A negative count (none reaches the meter now that a failed write is fatal) must not produce garbage.
    EXPECT_EQ(MeterPercent(-1, 1310000), 0);
    EXPECT_EQ(MeterBarWidth(-1, 1310000, 270), 0);
    EXPECT_EQ(MeterPercent(2147483647, 1), 2147483647);
    EXPECT_EQ(MeterBarWidth(2147483647, 1, 270), 2147483647);
}

TEST(MeterRules, RoundTo40BitsHalvesAwayFromZero) {
    const double ulp = std::ldexp(1.0, -39); // one unit in the 40th bit for values in [1, 2)
    EXPECT_EQ(RoundTo40Bits(1.0 + ulp / 2), 1.0 + ulp);
    EXPECT_EQ(RoundTo40Bits(-(1.0 + ulp / 2)), -(1.0 + ulp));
    EXPECT_EQ(RoundTo40Bits(1.0 + ulp / 4), 1.0);
    EXPECT_EQ(RoundTo40Bits(1.0 + 3 * ulp / 4), 1.0 + ulp);
    EXPECT_EQ(RoundTo40Bits(0.0), 0.0);
}

TEST(MeterRules, GeometryFromFrameAndDialogRectangles) {
    // A dialog at (100, 50) whose frame control lies at (125, 100)-(400, 120), with a 1-pixel border and a
    // caption of 18 + 1 pixels.
    const MeterGeometry g = ComputeMeterGeometry({125, 100, 400, 120}, {100, 50, 500, 200}, 1, 19);
    EXPECT_EQ(g.BarLeft, 24);
    EXPECT_EQ(g.BarTop, 31);
    EXPECT_EQ(g.BarRight, 295);
    EXPECT_EQ(g.BarBottom, 47);
    EXPECT_EQ(g.BarSpan, 272);
    EXPECT_EQ(g.TextX, (295 - 24) / 2 + 24 - 10); // 135 + 24 - 10: the halving truncates
    EXPECT_EQ(g.TextY, (47 - 31) / 2 + 31 - 8);
    EXPECT_EQ(g.TextX, 149);
}

TEST(MeterRules, GeometryAtTwiceTheScaleKeepsItsProportions) {
    // The same dialog at 200 %: every length doubled, the insets and the text's offset too.
    const MeterGeometry at96 = ComputeMeterGeometry({125, 100, 400, 120}, {100, 50, 500, 200}, 1, 19);
    const MeterGeometry at192 = ComputeMeterGeometry({250, 200, 800, 240}, {200, 100, 1000, 400}, 2, 38, 192);
    EXPECT_EQ(at192.BarLeft, 2 * at96.BarLeft);
    EXPECT_EQ(at192.BarTop, 2 * at96.BarTop);
    EXPECT_EQ(at192.BarRight, 2 * at96.BarRight);
    EXPECT_EQ(at192.BarBottom, 2 * at96.BarBottom);
    EXPECT_EQ(at192.TextX, (590 - 48) / 2 + 48 - 20); // 299: the halving of an even width truncates nothing
    EXPECT_EQ(at192.TextY, 2 * at96.TextY);
    EXPECT_EQ(at192.BarSpan, 2 * at96.BarSpan - 1); // the span counts both edges' pixels
}

TEST(MeterRules, RedrawRule) {
    struct Case {
        std::int32_t percent, last;
        bool cap, draws;
    };
    constexpr Case cases[] = {
        {37, 37, false, false}, // unchanged
        {37, -1, false, true},  // forced
        {0, -1, false, true},   // forced even at 0
        {38, 37, false, true},  // changed
        {100, 99, true, true},  // 100 itself is drawn under the cap
        {101, 100, true, false},
        {101, 100, false, true},
        {101, -1, true, false}, // forcing does not lift the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " after " << c.last << " cap " << c.cap);
        EXPECT_EQ(MeterShouldDraw(c.percent, c.last, c.cap), c.draws);
    }
}

TEST(MeterRules, TextHasNoPadding) {
    EXPECT_EQ(MeterText(0), "0%");
    EXPECT_EQ(MeterText(7), "7%");
    EXPECT_EQ(MeterText(131), "131%");
}

} // namespace

#pragma once
// The progress meter's arithmetic: geometry from the frame control, percentage, bar width and the redraw
// rule. Portable, so that every rounding is tested natively.
#include <cstdint>
#include <string>

// A window rectangle in screen coordinates.
struct MeterRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct MeterGeometry {
    std::int32_t BarLeft = 0, BarTop = 0, BarRight = 0, BarBottom = 0;
    std::int32_t BarSpan = 0;
    std::int32_t TextX = 0, TextY = 0;
};

// frame: the window rectangle of control 101; dialog: that of the dialog. borderX is SM_CXBORDER,
// captionY is SM_CYCAPTION + SM_CYBORDER, all in the screen's pixels; dpi the screen's dots per inch, which
// scales the insets and the text's offset as it scales the text.
MeterGeometry ComputeMeterGeometry(const MeterRect& frame, const MeterRect& dialog, std::int32_t borderX,
                                   std::int32_t captionY, std::int32_t dpi = 96);

// done / total × 100, to the nearest integer with halves to even. total > 0.
std::int32_t MeterPercent(std::int32_t done, std::int32_t total);

// x to 40 significant bits, to nearest with halves away from zero.
double RoundTo40Bits(double x);

// The red bar's width in pixels: done / total rounded to 40 bits, times span, rounded to 40 bits again,
// then to the nearest integer with halves to even. total > 0.
std::int32_t MeterBarWidth(std::int32_t done, std::int32_t total, std::int32_t span);

// Whether an update with this percentage draws.
bool MeterShouldDraw(std::int32_t percent, std::int32_t lastDrawnPercent, bool capAt100);

// "37%": the decimal digits and a percent sign.
std::string MeterText(std::int32_t percent);

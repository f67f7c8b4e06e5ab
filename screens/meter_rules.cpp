#include "screens/meter_rules.h"

#include "screens/backdrop_rules.h"

#include <cmath>
#include <cstdlib>
#include <limits>

MeterGeometry ComputeMeterGeometry(const MeterRect& frame, const MeterRect& dialog, std::int32_t borderX,
                                   std::int32_t captionY, std::int32_t dpi) {
    MeterGeometry g;
    const std::int32_t inset = ScaleToDpi(4, dpi);
    // The origin correction assumes a thin border and a caption whatever frame the dialog really has, and only
    // the right and bottom edges are pulled in: the bar then sits inside the black frame's lines.
    g.BarLeft = frame.Left - dialog.Left - borderX;
    g.BarTop = frame.Top - dialog.Top - captionY;
    g.BarRight = frame.Right - dialog.Left - borderX - inset;
    g.BarBottom = frame.Bottom - dialog.Top - captionY - inset;
    // The text's offset is half a "100%" in the meter's font, which grows with the dpi.
    g.TextX = (g.BarRight - g.BarLeft) / 2 + g.BarLeft - ScaleToDpi(10, dpi);
    g.TextY = (g.BarBottom - g.BarTop) / 2 + g.BarTop - ScaleToDpi(8, dpi);
    g.BarSpan = g.BarRight - g.BarLeft + 1;
    return g;
}

std::int32_t MeterPercent(std::int32_t done, std::int32_t total) {
    // Exact integer arithmetic: a floating quotient such as 1/40 = 0.025000000000000001 would turn the tie
    // 2.5 into 3.
    const std::int64_t scaled = static_cast<std::int64_t>(done) * 100;
    const std::int64_t magnitude = scaled < 0 ? -scaled : scaled;
    std::int64_t quotient = magnitude / total;
    const std::int64_t twiceRest = 2 * (magnitude % total);
    if (twiceRest > total || (twiceRest == total && (quotient & 1) != 0)) ++quotient;
    // Far past 100 % (a build whose archive outgrows its constant) the count is held at the largest percentage.
    const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (quotient > limit) quotient = limit;
    return static_cast<std::int32_t>(scaled < 0 ? -quotient : quotient);
}

double RoundTo40Bits(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(x), &exponent); // [0.5, 1)
    // 2^40 × mantissa has at most 13 fraction bits, so adding one half is exact.
    const double rounded = std::floor(std::ldexp(mantissa, 40) + 0.5);
    const double result = std::ldexp(rounded, exponent - 40);
    return x < 0 ? -result : result;
}

namespace {

// An unsigned 128-bit number, enough for a 40-bit mantissa times a 32-bit span on every target.
struct Wide {
    std::uint64_t High = 0, Low = 0;
};

Wide Multiply(std::uint64_t a, std::uint32_t b) {
    const std::uint64_t low = (a & 0xFFFFFFFFu) * b;
    const std::uint64_t high = (a >> 32) * b;
    Wide product;
    product.Low = low + (high << 32);
    product.High = (high >> 32) + (product.Low < low ? 1 : 0);
    return product;
}

int BitLength(const Wide& w) {
    std::uint64_t top = w.High != 0 ? w.High : w.Low;
    int length = w.High != 0 ? 64 : 0;
    while (top != 0) {
        ++length;
        top >>= 1;
    }
    return length;
}

// w >> shift for 0 <= shift < 128.
std::uint64_t ShiftRight(const Wide& w, int shift) {
    if (shift == 0) return w.Low;
    if (shift >= 64) return w.High >> (shift - 64);
    return (w.Low >> shift) | (w.High << (64 - shift));
}

} // namespace

std::int32_t MeterBarWidth(std::int32_t done, std::int32_t total, std::int32_t span) {
    const double fraction = RoundTo40Bits(static_cast<double>(done) / total);
    if (fraction == 0 || span == 0) return 0;

    // fraction = mantissa × 2^exponent with a whole mantissa of at most 40 bits; the product with the span is
    // formed exactly so that the second rounding sees the true value, not one already rounded to 53 bits.
    int exponent = 0;
    const double normal = std::frexp(std::fabs(fraction), &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(normal, 40));
    exponent -= 40;
    const auto spanMagnitude = static_cast<std::uint32_t>(std::llabs(span));
    const Wide product = Multiply(mantissa, spanMagnitude);

    std::uint64_t significand = 0;
    const int length = BitLength(product);
    if (length <= 40) {
        significand = product.Low;
    } else {
        const int shift = length - 40;
        significand = ShiftRight(product, shift);
        if ((ShiftRight(product, shift - 1) & 1) != 0) ++significand; // halves away from zero
        exponent += shift;
    }
    double width = std::rint(std::ldexp(static_cast<double>(significand), exponent)); // halves to even
    if ((fraction < 0) != (span < 0)) width = -width;

    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (width < lowest) return std::numeric_limits<std::int32_t>::min();
    if (width > highest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(width);
}

bool MeterShouldDraw(std::int32_t percent, std::int32_t lastDrawnPercent, bool capAt100) {
    if (percent == lastDrawnPercent) return false;
    return !(capAt100 && percent > 100);
}

std::string MeterText(std::int32_t percent) { return std::to_string(percent) + "%"; }

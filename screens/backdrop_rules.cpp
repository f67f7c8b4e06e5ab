#include "screens/backdrop_rules.h"

#include <algorithm>
#include <cstdlib>

RgbChannels SplitColour(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour & 0xFF), static_cast<std::uint8_t>((colour >> 8) & 0xFF),
            static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
}

std::uint32_t JoinColour(RgbChannels channels) {
    return static_cast<std::uint32_t>(channels.Red) | (static_cast<std::uint32_t>(channels.Green) << 8) |
           (static_cast<std::uint32_t>(channels.Blue) << 16);
}

GradientWalk StartGradient(std::uint32_t topColour, std::uint32_t bottomColour, std::int32_t screenHeight) {
    GradientWalk walk;
    walk.Current = SplitColour(topColour);
    walk.Target = SplitColour(bottomColour);
    walk.Steps = std::max({std::abs(walk.Current.Red - walk.Target.Red),
                           std::abs(walk.Current.Green - walk.Target.Green),
                           std::abs(walk.Current.Blue - walk.Target.Blue)});
    // A screen with fewer rows than steps gives band 0: the colour then changes after every row.
    walk.Band = walk.Steps == 0 ? 0 : screenHeight / walk.Steps;
    return walk;
}

namespace {

std::uint8_t StepToward(std::uint8_t value, std::uint8_t target) {
    if (value < target) return static_cast<std::uint8_t>(value + 1);
    if (value > target) return static_cast<std::uint8_t>(value - 1);
    return value;
}

} // namespace

void FinishGradientRow(GradientWalk& walk) {
    ++walk.Counter;
    if (walk.Counter < walk.Band) return;
    walk.Counter = 0;
    walk.Current.Red = StepToward(walk.Current.Red, walk.Target.Red);
    walk.Current.Green = StepToward(walk.Current.Green, walk.Target.Green);
    walk.Current.Blue = StepToward(walk.Current.Blue, walk.Target.Blue);
}

std::int32_t TitleLuminance(std::uint32_t titleColour) {
    // In hundredths, so that a luminance of exactly n + 0.5 is seen as a half and not as a binary
    // fraction just below or above it.
    const RgbChannels c = SplitColour(titleColour);
    const std::int32_t hundredths = 30 * c.Red + 59 * c.Green + 11 * c.Blue;
    std::int32_t whole = hundredths / 100;
    const std::int32_t rest = hundredths % 100;
    if (rest > 50 || (rest == 50 && whole % 2 != 0)) ++whole;
    return whole;
}

std::uint32_t ShadowColour(std::uint32_t titleColour) {
    return TitleLuminance(titleColour) >= 128 ? 0x000000u : 0xFFFFFFu;
}

std::int32_t ScaleToDpi(std::int32_t length, std::int32_t dpi) {
    // Rounded as MulDiv rounds, so that the painter and its tests agree to the pixel. In 32 bits, which hold any
    // screen length at any dpi: a 64-bit division would link the run-time library's long division into the
    // setup program.
    const std::int32_t scaled = length * dpi;
    constexpr std::int32_t half = kDesignDpi / 2;
    return scaled >= 0 ? (scaled + half) / kDesignDpi : (scaled - half) / kDesignDpi;
}

ScreenPoint LogoPosition(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t dpi) {
    return {screenWidth / 2 - ScaleToDpi(kLogoWidth, dpi) / 2, screenHeight - ScaleToDpi(72, dpi)};
}

ScreenPoint NoticePosition(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t dpi) {
    return {screenWidth - ScaleToDpi(200, dpi), screenHeight - ScaleToDpi(20, dpi)};
}

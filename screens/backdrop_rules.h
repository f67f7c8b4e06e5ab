#pragma once
// The backdrop's colour arithmetic: the row-by-row gradient and the title's shadow colour. Portable, so
// that the painter's rules are tested without a screen.
#include <cstdint>

// A Windows colour value split into its bytes (the value is laid out 0x00BBGGRR).
struct RgbChannels {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
};

RgbChannels SplitColour(std::uint32_t colour);
std::uint32_t JoinColour(RgbChannels channels);

// The gradient as the painter walks it, one row after the other from the top.
struct GradientWalk {
    RgbChannels Current;
    RgbChannels Target;
    std::int32_t Steps = 0;   // largest channel difference; 0 means one plain fill
    std::int32_t Band = 0;    // rows per colour step; 0 steps after every row
    std::int32_t Counter = 0; // rows painted since the last step
};

GradientWalk StartGradient(std::uint32_t topColour, std::uint32_t bottomColour, std::int32_t screenHeight);

// Counts the row just painted and, at the end of a band, moves each channel one unit toward the target.
void FinishGradientRow(GradientWalk& walk);

// 0.3 r + 0.59 g + 0.11 b, rounded to the nearest integer with halves to the even neighbour.
std::int32_t TitleLuminance(std::uint32_t titleColour);

// Black behind a light title (luminance 128 or more), white behind a dark one.
std::uint32_t ShadowColour(std::uint32_t titleColour);

inline constexpr std::int32_t kLogoWidth = 204;
inline constexpr std::int32_t kLogoHeight = 66;
inline constexpr std::int32_t kDesignDpi = 96; // the scale every length below is given at

// A length given at 96 dots per inch, at the screen's dpi: rounded to the nearest pixel, unchanged at 96.
std::int32_t ScaleToDpi(std::int32_t length, std::int32_t dpi);

struct ScreenPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The logo's top-left corner: centred horizontally, its top 72 pixels (at 96 dpi) above the bottom edge.
ScreenPoint LogoPosition(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t dpi = kDesignDpi);

// The notice line's top-left corner, near the bottom right.
ScreenPoint NoticePosition(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t dpi = kDesignDpi);

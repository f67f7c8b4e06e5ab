// The backdrop as the user sees it behind the licence dialog: the gradient's colour steps and the row where
// black is reached, the title and its shadow, the logo's rectangle and the notice line. The checks read the
// screen size and know the figures of 1024 x 768 and 800 x 600; the file runs on both.
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// The backdrop is up and painted once the first dialog shows over it.
Process StartSetupShowingBackdrop() {
    const std::string folder = MakeTempFolder("backdrop");
    CopyFileTo(Artifact("setup_defaults"), folder);
    Process setup = Process::Start(JoinPath(folder, "SETUP.EXE"), folder);
    WaitForDialog(setup, "License Agreement");
    return setup;
}

struct ScreenFigures {
    int Width;
    int Height;
    int Band;          // rows per colour step of the default gradient, blue 255 to black
    int FirstBlackRow; // 255 steps of Band rows
};
const ScreenFigures kScreens[] = {{1024, 768, 3, 765}, {800, 600, 2, 510}};

const ScreenFigures& CurrentScreen() {
    const SIZE size = ScreenSize();
    for (const ScreenFigures& figures : kScreens) {
        if (figures.Width == size.cx && figures.Height == size.cy) return figures;
    }
    throw DriverError("no backdrop figures for a screen of " + std::to_string(size.cx) + " x " +
                      std::to_string(size.cy));
}

// The gradient's colour at a row: blue falls one unit every band of rows until it is black.
COLORREF GradientAt(const ScreenFigures& screen, int row) {
    const int blue = row >= screen.FirstBlackRow ? 0 : 255 - row / screen.Band;
    return RGB(0, 0, blue);
}

int CountColour(const ScreenShot& shot, COLORREF colour) {
    int count = 0;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) count += shot.At(x, y) == colour ? 1 : 0;
    }
    return count;
}

// The logo as the bitmap file holds it: 4 bits a pixel, 16 palette entries, rows bottom-up, run-length encoded
// (BI_RLE4) in runs of one or two alternating colours and the escapes for a row's end, the bitmap's end and
// literal pixels.
std::vector<COLORREF> LogoPixels() {
    const std::string bmp = ReadFileBytes(JoinPath(Artifact("art"), "logo.bmp"));
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(bmp.at(at)); };
    const auto dword = [&](std::size_t at) {
        return byteAt(at) | byteAt(at + 1) << 8 | byteAt(at + 2) << 16 | static_cast<std::uint32_t>(byteAt(at + 3)) << 24;
    };
    const std::size_t palette = 14 + dword(14);
    EXPECT_EQ(dword(14 + 16), 2u) << "the logo is stored BI_RLE4";
    std::vector<std::uint8_t> indexes(204 * 66, 0); // top-down
    int x = 0;
    int row = 0; // from the bottom
    const auto put = [&](std::uint8_t index) {
        if (x < 204 && row < 66) indexes[static_cast<std::size_t>((65 - row) * 204 + x)] = index;
        ++x;
    };
    for (std::size_t at = dword(10); at + 1 < bmp.size();) {
        const std::uint8_t count = byteAt(at), value = byteAt(at + 1);
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(i % 2 == 0 ? value >> 4 : value & 0x0F);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            x += byteAt(at);
            row += byteAt(at + 1);
            at += 2;
        } else {
            for (int i = 0; i < value; ++i) put(i % 2 == 0 ? byteAt(at + i / 2) >> 4 : byteAt(at + i / 2) & 0x0F);
            at += ((value + 1) / 2 + 1) / 2 * 2; // literal pixels are padded to a 16-bit boundary
        }
    }
    std::vector<COLORREF> pixels;
    for (const std::uint8_t index : indexes) {
        const std::size_t entry = palette + 4 * index;
        pixels.push_back(RGB(byteAt(entry + 2), byteAt(entry + 1), byteAt(entry)));
    }
    return pixels;
}

bool LogoShows(const ScreenFigures& screen, const std::vector<COLORREF>& expected) {
    const int left = screen.Width / 2 - 102;
    const int top = screen.Height - 72;
    const ScreenShot logo = ScreenShot::Capture(RECT{left, top, left + 204, top + 66});
    for (int y = 0; y < 66; ++y) {
        for (int x = 0; x < 204; ++x) {
            if (logo.At(x, y) != expected[static_cast<std::size_t>(y * 204 + x)]) return false;
        }
    }
    return true;
}

// The painter draws the logo after the whole gradient, so once the logo shows, the gradient is complete.
// (An unpainted screen is black, like the gradient's bottom rows: waiting for black would prove nothing.)
void WaitForPaintedBackdrop(const ScreenFigures& screen) {
    const std::vector<COLORREF> expected = LogoPixels();
    WaitUntil([&] { return LogoShows(screen, expected); }, "the logo's pixels at its rectangle");
}

TEST(Backdrop, GradientStepsByTheBandAndReachesBlack) {
    Process setup = StartSetupShowingBackdrop();
    const ScreenFigures& screen = CurrentScreen();
    // The right-most column: clear of the title, the logo, the notice and the centred dialog.
    const int x = screen.Width - 1;
    WaitForPaintedBackdrop(screen);
    const int rows[] = {0,
                        screen.Band - 1,
                        screen.Band,
                        2 * screen.Band,
                        screen.Height / 2,
                        screen.FirstBlackRow - screen.Band,
                        screen.FirstBlackRow - 1,
                        screen.FirstBlackRow,
                        screen.Height - 1};
    for (const int row : rows) {
        EXPECT_EQ(ScreenPixel(x, row), GradientAt(screen, row)) << "row " << row;
    }
    EXPECT_EQ(ScreenPixel(x, 0), kBlue);
    EXPECT_EQ(ScreenPixel(x, screen.FirstBlackRow - 1), RGB(0, 0, 1));
    // Every row is one colour from edge to edge where nothing is drawn over it.
    const ScreenShot column = ScreenShot::Capture(RECT{x, 0, x + 1, screen.Height});
    for (int row = 0; row < screen.Height; ++row) {
        ASSERT_EQ(column.At(0, row), GradientAt(screen, row)) << "row " << row;
    }
}

TEST(Backdrop, TitleHasABlackShadowAndTheNoticeTheTitleColour) {
    Process setup = StartSetupShowingBackdrop();
    const ScreenFigures& screen = CurrentScreen();
    WaitForPaintedBackdrop(screen);
    // The shadow is the title moved 2 right and 3 down; yellow's luminance, 227, asks for a black one.
    // Near the top the gradient is almost pure blue, so black and yellow there are the title's own.
    WaitUntil([&] { return CountColour(ScreenShot::Capture(RECT{0, 20, 600, 80}), kYellow) > 200; },
              "the yellow title");
    const ScreenShot title = ScreenShot::Capture(RECT{0, 20, 600, 80});
    EXPECT_GT(CountColour(title, kBlack), 200);
    EXPECT_EQ(CountColour(title, kWhite), 0);
    // The title starts at (22, 25): nothing of it left of x 22 or above row 25.
    const ScreenShot leftMargin = ScreenShot::Capture(RECT{0, 0, 22, 100});
    EXPECT_EQ(CountColour(leftMargin, kYellow), 0);
    const ScreenShot topMargin = ScreenShot::Capture(RECT{0, 0, 600, 25});
    EXPECT_EQ(CountColour(topMargin, kYellow), 0);

    const RECT noticeArea{screen.Width - 200, screen.Height - 20, screen.Width, screen.Height};
    WaitUntil([&] { return CountColour(ScreenShot::Capture(noticeArea), kYellow) > 10; }, "the yellow notice");
    const ScreenShot notice = ScreenShot::Capture(noticeArea);
    EXPECT_EQ(CountColour(notice, kWhite), 0);
    // Nothing of the notice left of its start or above its top.
    const ScreenShot beside =
        ScreenShot::Capture(RECT{screen.Width - 260, screen.Height - 40, screen.Width - 200, screen.Height});
    EXPECT_EQ(CountColour(beside, kYellow), 0);
}

TEST(Backdrop, LogoSitsCentredAboveTheBottomEdge) {
    Process setup = StartSetupShowingBackdrop();
    const ScreenFigures& screen = CurrentScreen();
    const int left = screen.Width / 2 - 102;
    const int top = screen.Height - 72;
    WaitForPaintedBackdrop(screen);
    // Around the rectangle the gradient shows.
    EXPECT_EQ(ScreenPixel(left - 1, top + 30), GradientAt(screen, top + 30));
    EXPECT_EQ(ScreenPixel(left + 204, top + 30), GradientAt(screen, top + 30));
    EXPECT_EQ(ScreenPixel(left + 100, top - 1), GradientAt(screen, top - 1));
    EXPECT_EQ(ScreenPixel(left + 100, top + 66), GradientAt(screen, top + 66));
}

} // namespace

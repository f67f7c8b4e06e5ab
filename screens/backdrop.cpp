#include "screens/backdrop.h"

#include "runtime/error_report.h"
#include "screens/backdrop_rules.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

namespace {

void FillWithColour(HDC dc, const RECT& area, std::uint32_t colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

void PaintGradient(HDC dc, std::int32_t width, std::int32_t height) {
    GradientWalk walk =
        StartGradient(SetupConfig.GradientTopColour, SetupConfig.GradientBottomColour, height);
    if (walk.Steps == 0) {
        FillWithColour(dc, RECT{0, 0, width, height}, SetupConfig.GradientTopColour);
        return;
    }
    // One brush per row, as slow as it looks: the backdrop keeps no off-screen copy.
    for (std::int32_t y = 0; y < height; ++y) {
        FillWithColour(dc, RECT{0, y, width, y + 1}, JoinColour(walk.Current));
        FinishGradientRow(walk);
    }
}

void PutText(HDC dc, const ScreenPoint& at, const std::string& text) {
    TextOutA(dc, at.X, at.Y, text.c_str(), static_cast<int>(text.size()));
}

std::int32_t Scaled(std::int32_t length) { return ScaleToDpi(length, InstallState.Dpi); }

void PaintTitle(HDC dc) {
    HFONT font = CreateFontA(Scaled(44), 0, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
    HGDIOBJ previous = SelectObject(dc, font);
    SetTextColor(dc, ShadowColour(SetupConfig.TitleColour));
    PutText(dc, {Scaled(24), Scaled(28)}, SetupConfig.TitleText);
    SetTextColor(dc, SetupConfig.TitleColour);
    PutText(dc, {Scaled(22), Scaled(25)}, SetupConfig.TitleText);
    SelectObject(dc, previous);
    DeleteObject(font);
}

void PaintLogo(HDC dc, std::int32_t width, std::int32_t height) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, InstallState.LogoBitmap);
    const ScreenPoint at = LogoPosition(width, height, InstallState.Dpi);
    const std::int32_t logoWidth = Scaled(kLogoWidth);
    const std::int32_t logoHeight = Scaled(kLogoHeight);
    // Averaged, not repeated, pixels above 100 %: a copied pixel grid looks blocky. At 100 % the default mode
    // copies the bitmap as it is.
    // No brush takes part in a plain copy, so the brush origin that HALFTONE asks for elsewhere is left alone.
    if (logoWidth != kLogoWidth) SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, at.X, at.Y, logoWidth, logoHeight, memory, 0, 0, kLogoWidth, kLogoHeight, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void PaintNotice(HDC dc, std::int32_t width, std::int32_t height) {
    // The text colour is still the title's.
    HFONT font = CreateFontA(Scaled(12), 0, 0, 0, 900, 0, 0, 0, 0, 0, 0, 0, 0, "Small");
    HGDIOBJ previous = SelectObject(dc, font);
    PutText(dc, NoticePosition(width, height, InstallState.Dpi), SetupConfig.NoticeText);
    SelectObject(dc, previous);
    DeleteObject(font);
}

} // namespace

void PaintBackdrop() {
    const std::int32_t width = InstallState.ScreenWidth;
    const std::int32_t height = InstallState.ScreenHeight;
    HDC dc = GetDC(InstallState.BackdropWindow);
    PaintGradient(dc, width, height);
    SetBkMode(dc, TRANSPARENT);
    PaintTitle(dc);
    PaintLogo(dc, width, height);
    PaintNotice(dc, width, height);
    ReleaseDC(InstallState.BackdropWindow, dc);
}

LRESULT CALLBACK BackdropWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardCallback([&]() -> LRESULT {
        if (message == WM_DESTROY || message == WM_CLOSE) {
            PostMessageA(window, WM_QUIT, 0, 0);
        } else if (message == WM_PAINT) {
            PaintBackdrop();
        } else if (message == WM_DPICHANGED) {
            // The scale changed under a per-monitor aware program: the screen keeps its pixels, the drawing
            // takes the new scale.
            InstallState.Dpi = HIWORD(wParam);
            PaintBackdrop();
        }
        // The default handling validates the update region after a paint (the painter draws through
        // GetDC) and destroys the window on a close request.
        return DefWindowProcA(window, message, wParam, lParam);
    });
}

#include "screens/progress_meter.h"

#include "screens/backdrop_rules.h"
#include "screens/dialog_helpers.h"
#include "screens/meter_rules.h"
#include "setup/install_state.h"
#include "setup/steps.h"

#include <string>

namespace {

// From preparation to release the dialog's work is running (or about to run).
bool WorkRunning = false;

constexpr int kFrameControl = 101;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

MeterRect WindowRectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

void PrepareProgressMeter(HWND dialog) {
    ProgressMeterRecord& meter = InstallState.ProgressMeter;
    WorkRunning = true;
    meter.MeterDialog = dialog;
    meter.MeterDc = GetDC(dialog);

    const MeterRect frame = WindowRectOf(GetDlgItem(dialog, kFrameControl));
    const MeterRect window = WindowRectOf(dialog);
    const MeterGeometry geometry =
        ComputeMeterGeometry(frame, window, GetSystemMetrics(SM_CXBORDER),
                             GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER), InstallState.Dpi);
    meter.BarLeft = geometry.BarLeft;
    meter.BarTop = geometry.BarTop;
    meter.BarRight = geometry.BarRight;
    meter.BarBottom = geometry.BarBottom;
    meter.TextX = geometry.TextX;
    meter.TextY = geometry.TextY;
    meter.BarSpan = geometry.BarSpan;

    meter.RedPen = CreatePen(PS_SOLID, 1, kRed);
    meter.WhitePen = CreatePen(PS_SOLID, 1, kWhite);
    meter.SavedPen = SelectObject(meter.MeterDc, meter.RedPen);
    meter.RedBrush = CreateSolidBrush(kRed);
    meter.WhiteBrush = CreateSolidBrush(kWhite);
    meter.SavedBrush = SelectObject(meter.MeterDc, meter.RedBrush);

    CentreDialog(dialog);
    ContinueFlag = 1;

    SetBkMode(meter.MeterDc, TRANSPARENT);
    meter.MeterFont = CreateFontA(ScaleToDpi(16, InstallState.Dpi), 0, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
    meter.SavedFont = SelectObject(meter.MeterDc, meter.MeterFont);
    SetTextColor(meter.MeterDc, RGB(0, 0, 0));
}

void UpdateProgressMeter(std::int32_t done, std::int32_t total, bool capAt100) {
    ProgressMeterRecord& meter = InstallState.ProgressMeter;
    if (total <= 0) return; // no size to measure against: nothing sensible to draw
    const std::int32_t width = MeterBarWidth(done, total, meter.BarSpan);
    meter.CurrentPercent = MeterPercent(done, total);
    if (!MeterShouldDraw(meter.CurrentPercent, meter.LastDrawnPercent, capAt100)) return;

    SelectObject(meter.MeterDc, meter.RedBrush);
    SelectObject(meter.MeterDc, meter.RedPen);
    Rectangle(meter.MeterDc, meter.BarLeft, meter.BarTop, meter.BarLeft + width, meter.BarBottom);
    meter.LastDrawnPercent = meter.CurrentPercent;

    // At 100 % and beyond the white rectangle's left edge lies right of its right edge; it is passed as
    // computed and the platform decides what, if anything, it paints.
    SelectObject(meter.MeterDc, meter.WhiteBrush);
    SelectObject(meter.MeterDc, meter.WhitePen);
    Rectangle(meter.MeterDc, meter.BarLeft + width, meter.BarTop, meter.BarRight, meter.BarBottom);

    const std::string text = MeterText(meter.CurrentPercent);
    TextOutA(meter.MeterDc, meter.TextX, meter.TextY, text.c_str(), static_cast<int>(text.size()));
}

void ReleaseProgressMeter() {
    ProgressMeterRecord& meter = InstallState.ProgressMeter;
    SelectObject(meter.MeterDc, meter.SavedFont);
    DeleteObject(meter.MeterFont);
    SelectObject(meter.MeterDc, meter.SavedPen);
    SelectObject(meter.MeterDc, meter.SavedBrush);
    DeleteObject(meter.RedPen);
    DeleteObject(meter.WhitePen);
    DeleteObject(meter.RedBrush);
    DeleteObject(meter.WhiteBrush);
    ReleaseDC(meter.MeterDialog, meter.MeterDc);
    // The handles are gone; clearing them keeps a stray update after release from drawing with dead objects.
    meter.MeterDc = nullptr;
    meter.RedPen = meter.WhitePen = nullptr;
    meter.RedBrush = meter.WhiteBrush = nullptr;
    meter.MeterFont = nullptr;
    WorkRunning = false;
}

void HandleProgressDialogMessage(HWND dialog, UINT message, WPARAM wParam, LateTermination late) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextA(dialog, "Please Stand By...");
        PrepareProgressMeter(dialog);
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        PostMessageA(dialog, kWorkMessage, 0, 0);
        break;
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        // The dialog is not ended here: the running work notices the flag. But a Cancel handled before the work
        // message runs the whole work inside the question's own message loop, and the work has then ended the
        // dialog with 1 before the answer came: the step says whether a Yes still stops it.
        if (LOWORD(wParam) == IDCANCEL && ConfirmExit()) {
            ContinueFlag = 0;
            if (!WorkRunning && late == LateTermination::EndsWith0) EndDialog(dialog, 0);
        }
        break;
    case WM_DESTROY:
        ContinueFlag = 0;
        break;
    default:
        break;
    }
}

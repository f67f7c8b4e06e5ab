#pragma once
// The red bar and percentage that the two progress dialogs draw over their frame control 101.
#include <windows.h>

#include <cstdint>

struct ProgressMeterRecord {
    HWND MeterDialog = nullptr;
    HDC MeterDc = nullptr;
    std::int32_t BarLeft = 0, BarTop = 0, BarRight = 0, BarBottom = 0;
    std::int32_t BarSpan = 0;
    std::int32_t TextX = 0, TextY = 0;
    HPEN RedPen = nullptr, WhitePen = nullptr;
    HBRUSH RedBrush = nullptr, WhiteBrush = nullptr;
    HFONT MeterFont = nullptr;
    HGDIOBJ SavedPen = nullptr, SavedBrush = nullptr, SavedFont = nullptr;
    std::int32_t CurrentPercent = 0;
    std::int32_t LastDrawnPercent = 0;
};

void PrepareProgressMeter(HWND dialog);
void UpdateProgressMeter(std::int32_t done, std::int32_t total, bool capAt100);
void ReleaseProgressMeter();

// What a Yes to the termination confirmation does when it comes after the work has already ended the
// dialog (the question was asked before the work began, and the work ran inside its message loop).
enum class LateTermination { EndsWith0, KeepsTheResult };

// What the two progress dialogs do alike: on WM_INITDIALOG the caption "Please Stand By...", the meter, the
// focus on Cancel and the posted work message; Cancel asks the termination confirmation and Yes clears
// ContinueFlag; WM_DESTROY clears it. Other messages are left alone.
void HandleProgressDialogMessage(HWND dialog, UINT message, WPARAM wParam,
                                 LateTermination late = LateTermination::EndsWith0);

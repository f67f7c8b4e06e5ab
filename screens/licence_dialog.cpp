#include "runtime/error_report.h"
#include "screens/dialog_helpers.h"
#include "screens/licence_text.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <string>

namespace {

void CreateAgreementBox(HWND dialog) {
    const std::string text = BuildLicenceText(SetupConfig.ProductName);
    // Pixels at 100 %, not dialog units, and no font message: the box shows the system font.
    // A tab stop, so that the keyboard reaches the text and scrolls it with the arrow and page keys.
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_READONLY | ES_MULTILINE;
    static_assert(kStyle == 0x50210804);
    // The box grows with the dialog around it, that is with the dialog font's average character (6 x 13 pixels at
    // 100 %), not with the dpi: the font grows in steps and may stay behind the scale.
    RECT font{0, 0, 4, 8};
    MapDialogRect(dialog, &font);
    const auto across = [&](int length) { return (length * font.right + 3) / 6; };
    const auto down = [&](int length) { return (length * font.bottom + 6) / 13; };
    HWND box = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", text.c_str(), kStyle, across(10), down(30), across(380),
                               down(200), dialog, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Right after the heading above it in the tab order, which a window made last would otherwise end.
    SetWindowPos(box, GetDlgItem(dialog, 102), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace

INT_PTR CALLBACK LicenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message == WM_INITDIALOG) {
            CreateAgreementBox(dialog);
            CentreDialog(dialog);
            SetFocus(GetDlgItem(dialog, IDOK));
        } else if (message == WM_COMMAND) {
            const WORD command = LOWORD(wParam);
            if (command == IDOK) EndDialog(dialog, 1);
            if (command == IDCANCEL && ConfirmExit()) EndDialog(dialog, 0);
        } else if (message == WM_DESTROY) {
            EndDialog(dialog, 0);
        }
        return 0;
    });
}

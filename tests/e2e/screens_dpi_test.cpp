// Every screen of an installation at the display scale that the harness sets (HERD_DPI: 96, 144 or 192 dots per
// inch, on a screen as large in inches as 1024 x 768 at 96). One walk photographs each screen into
// screens_dpi-shots/<dpi>/ beside the test and checks, at that scale, what a blurred or cut-off screen would get
// wrong: each dialog has its template's size in the scaled dialog font, no text is wider or taller than its
// control, and the backdrop's gradient, title and logo are drawn for the screen's real pixels.
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr Millis kLongStep{300000};

int HarnessDpi() {
    const char* dpi = std::getenv("HERD_DPI");
    return dpi != nullptr ? std::atoi(dpi) : 96;
}

int Scaled(int length, int dpi) { return MulDiv(length, dpi, 96); }

// A font of the driver's own, measured in a memory device context.
class MeasuringFont {
public:
    explicit MeasuringFont(HFONT font) : Dc_(CreateCompatibleDC(nullptr)), Font_(font) {
        Previous_ = SelectObject(Dc_, Font_);
    }
    ~MeasuringFont() {
        SelectObject(Dc_, Previous_);
        DeleteObject(Font_);
        DeleteDC(Dc_);
    }
    MeasuringFont(const MeasuringFont&) = delete;
    MeasuringFont& operator=(const MeasuringFont&) = delete;

    // The dialogs' font, 8 pt "MS Sans Serif", as the dialog manager makes it at that dpi.
    static HFONT DialogFont(int dpi) {
        return CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                           PROOF_QUALITY, FF_DONTCARE, "MS Sans Serif");
    }

    // The dialog base units of the font, as the dialog manager computes them.
    SIZE BaseUnits() const {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE extent{};
        GetTextExtentPoint32A(Dc_, kLetters, 52, &extent);
        TEXTMETRICA metrics{};
        GetTextMetricsA(Dc_, &metrics);
        return {(extent.cx / 26 + 1) / 2, metrics.tmHeight};
    }

    // The rectangle that the text takes, wrapped at width when wrap is set, on one line otherwise.
    SIZE TextSize(const std::string& text, int width, bool wrap) const {
        RECT rect{0, 0, width, 0};
        DrawTextA(Dc_, text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_CALCRECT | DT_EXPANDTABS | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
        return {rect.right - rect.left, rect.bottom - rect.top};
    }

private:
    HDC Dc_;
    HFONT Font_;
    HGDIOBJ Previous_;
};

SIZE ClientSize(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {rect.right, rect.bottom};
}

struct Template {
    const char* Name;
    int Width, Height; // dialog units
};

// The dialog font's base units at 100 %, as the 96-dpi run measures them: the font's average character is 6
// pixels wide and 13 high.
constexpr SIZE kBaseUnitsAt96{6, 13};

// A dialog's client area is its template's size in the base units of its font at the screen's scale, and so
// grows with the scale. "MS Sans Serif" is a bitmap font of a few fixed sizes; Wine's reach 150 % and no further,
// so that here the dialogs at 200 % are as large as at 150 %.
void ExpectTemplateSize(HWND dialog, const Template& layout, int dpi) {
    const MeasuringFont font(MeasuringFont::DialogFont(dpi));
    const SIZE units = font.BaseUnits();
    const SIZE client = ClientSize(dialog);
    EXPECT_NEAR(client.cx, MulDiv(layout.Width, units.cx, 4), 1) << layout.Name;
    EXPECT_NEAR(client.cy, MulDiv(layout.Height, units.cy, 8), 1) << layout.Name;
    const double scale = std::min(dpi, 144) / 96.0;
    EXPECT_NEAR(client.cx, MulDiv(layout.Width, kBaseUnitsAt96.cx, 4) * scale, client.cx * 0.15) << layout.Name;
    EXPECT_NEAR(client.cy, MulDiv(layout.Height, kBaseUnitsAt96.cy, 8) * scale, client.cy * 0.15) << layout.Name;
    if (dpi == 96) {
        EXPECT_EQ(units.cx, kBaseUnitsAt96.cx);
        EXPECT_EQ(units.cy, kBaseUnitsAt96.cy);
    }
}

// Every label, button and text field of the template shows its whole text in the dialog's font: the lines
// that a static or read-only edit wraps its text into fit its height, a button's caption fits on one line.
void ExpectNoTextCutOff(HWND dialog, const std::string& name, int dpi) {
    const MeasuringFont font(MeasuringFont::DialogFont(dpi));
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string className = ClassName(child);
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        const std::string text = WindowText(child);
        const SIZE client = ClientSize(child);
        SCOPED_TRACE(name + ": " + className + " \"" + text + "\"");
        if (text.empty()) continue;
        if (_stricmp(className.c_str(), "Static") == 0) {
            if ((style & SS_TYPEMASK) != SS_LEFT) continue; // frames and pictures hold no text
            const SIZE needed = font.TextSize(text, client.cx, true);
            EXPECT_LE(needed.cx, client.cx);
            EXPECT_LE(needed.cy, client.cy);
        } else if (_stricmp(className.c_str(), "Button") == 0) {
            const SIZE needed = font.TextSize(text, 0, false);
            EXPECT_LT(needed.cx, client.cx);
            EXPECT_LE(needed.cy, client.cy);
        } else if (_stricmp(className.c_str(), "Edit") == 0 && (style & ES_READONLY) && !(style & WS_VSCROLL)) {
            // A read-only edit used as a label: its text wraps inside margins of a few pixels on each side.
            const SIZE needed = font.TextSize(text, client.cx - Scaled(6, dpi), true);
            EXPECT_LE(needed.cy, client.cy);
        }
    }
}

class Shots {
public:
    explicit Shots(int dpi) {
        char current[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, current);
        const std::string root = JoinPath(current, "screens_dpi-shots");
        CreateDirectoryA(root.c_str(), nullptr);
        Folder_ = JoinPath(root, std::to_string(dpi));
        CreateDirectoryA(Folder_.c_str(), nullptr);
    }
    void Window(HWND window, const std::string& name) const { Save(WindowRect(window), name); }
    void Screen(const std::string& name) const { ScreenShot::Capture().SaveBmp(File(name)); }

private:
    void Save(const RECT& area, const std::string& name) const { ScreenShot::Capture(area).SaveBmp(File(name)); }
    std::string File(const std::string& name) const { return JoinPath(Folder_, name + ".bmp"); }
    std::string Folder_;
};

bool IsGradient(COLORREF colour) { return GetRValue(colour) == 0 && GetGValue(colour) == 0; }

// The logo's rectangle at the scale: 204 x 66 pixels at 96 dpi, centred, its top 72 above the bottom. Its
// edge columns are mostly the logo's own colours and the columns just outside are the gradient's.
bool LogoFillsItsScaledRectangle(int dpi) {
    const SIZE screen = ScreenSize();
    const int width = Scaled(204, dpi), height = Scaled(66, dpi);
    const int left = screen.cx / 2 - width / 2, top = screen.cy - Scaled(72, dpi);
    const ScreenShot shot = ScreenShot::Capture(RECT{left - 1, top - 1, left + width + 1, top + height + 1});
    int inside = 0, outside = 0;
    for (int y = 1; y <= height; ++y) {
        inside += IsGradient(shot.At(1, y)) ? 0 : 1;
        inside += IsGradient(shot.At(width, y)) ? 0 : 1;
        outside += IsGradient(shot.At(0, y)) && IsGradient(shot.At(width + 1, y)) ? 0 : 1;
    }
    for (int x = 1; x <= width; ++x) outside += IsGradient(shot.At(x, 0)) && IsGradient(shot.At(x, height + 1)) ? 0 : 1;
    return inside > height && outside == 0;
}

void ExpectBackdropAtScale(int dpi) {
    const SIZE screen = ScreenSize();
    WaitUntil([&] { return LogoFillsItsScaledRectangle(dpi); }, "the logo in its rectangle at " + std::to_string(dpi));

    // The gradient walks the screen's real rows: blue at the top, black from row 255 bands down.
    const int band = screen.cy / 255;
    const ScreenShot column = ScreenShot::Capture(RECT{screen.cx - 1, 0, screen.cx, screen.cy});
    EXPECT_EQ(column.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(column.At(0, 255 * band - 1), RGB(0, 0, 1));
    EXPECT_EQ(column.At(0, screen.cy - 1), RGB(0, 0, 0));

    // The title, in its font at the scale: the yellow letters span most of the text's extent from (22, 25)
    // scaled, and nothing yellow lies outside it.
    const std::string title = "TapeHerdsman Installation";
    const MeasuringFont font(
        CreateFontA(Scaled(44, dpi), 0, 0, 0, 900, TRUE, 0, 0, 0, 0, 0, 0, 0, "Times New Roman"));
    const SIZE extent = font.TextSize(title, 0, false);
    const RECT area{0, 0, Scaled(22, dpi) + extent.cx + Scaled(30, dpi), Scaled(25, dpi) + extent.cy + Scaled(10, dpi)};
    const ScreenShot shot = ScreenShot::Capture(area);
    int left = shot.Width(), right = -1, top = shot.Height(), bottom = -1;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            if (shot.At(x, y) != RGB(255, 255, 0)) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "no yellow title";
    EXPECT_GE(left, Scaled(22, dpi));
    EXPECT_GE(top, Scaled(25, dpi));
    EXPECT_GT(right - left, extent.cx * 8 / 10) << "the title is narrower than its font at " << dpi << " dpi";
    EXPECT_GT(bottom - top, extent.cy / 2);
}

TEST(ScreensAtScale, EveryScreenHasItsScaledSizeAndShowsItsWholeText) {
    // Real pixels, as the setup program sees them with its manifest.
    SetProcessDPIAware();
    const int dpi = HarnessDpi();
    HDC screenDc = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screenDc, LOGPIXELSY), dpi) << "the harness did not set the display scale";
    ReleaseDC(nullptr, screenDc);
    const Shots shots(dpi);

    const std::string stage = StageFolder(Artifact("dist") + "\\disk1");
    Process setup = Process::Start(JoinPath(stage, "SETUP.EXE"), stage);

    const HWND licence = WaitForDialog(setup, "License Agreement");
    ExpectBackdropAtScale(dpi);
    shots.Screen("1-licence-on-backdrop");
    ExpectTemplateSize(licence, {"License", 267, 189}, dpi);
    ExpectNoTextCutOff(licence, "License", dpi);
    // The agreement box, placed in pixels, stays inside the dialog and above its buttons.
    const RECT box = WindowRect(GetDlgItem(licence, 0));
    POINT origin{0, 0};
    ClientToScreen(licence, &origin);
    EXPECT_LE(box.right, origin.x + ClientSize(licence).cx);
    EXPECT_LT(box.bottom, WindowRect(Item(licence, IDOK)).top);
    PressButton(licence, IDOK);

    const HWND destination = WaitForDialog(setup, "Destination Directory");
    shots.Window(destination, "2-destination");
    ExpectTemplateSize(destination, {"Main", 223, 100}, dpi);
    ExpectNoTextCutOff(destination, "Main", dpi);
    PressButton(destination, IDOK);

    // The volume step may be over before it can be seen; the decoding step lasts.
    HWND group = nullptr;
    bool progressSeen = false;
    WaitUntil(
        [&] {
            if ((group = FindTopWindow(setup.Id(), kDialogClass, "Program Group"))) return true;
            HWND progress = FindTopWindow(setup.Id(), kDialogClass, "Please Stand By...");
            if (progress && !progressSeen) {
                Sleep(300);
                try {
                    const SIZE client = ClientSize(progress);
                    shots.Window(progress, "3-progress");
                    const MeasuringFont font(MeasuringFont::DialogFont(dpi));
                    EXPECT_NEAR(client.cx, MulDiv(194, font.BaseUnits().cx, 4), 1) << "Progress";
                    progressSeen = true;
                } catch (const DriverError&) {
                    // That step was over before it could be photographed: the next one is.
                }
            }
            if (!setup.Running()) throw DriverError("the setup program ended before the group dialog");
            return false;
        },
        "the group dialog", kLongStep);
    EXPECT_TRUE(progressSeen);
    shots.Window(group, "4-group");
    ExpectTemplateSize(group, {"Group", 184, 86}, dpi);
    ExpectNoTextCutOff(group, "Group", dpi);
    PressButton(group, IDOK);

    const MessageBoxInfo question = WaitForMessageBox(setup, "TapeHerdsman", kLongStep);
    shots.Window(question.Window, "5-finished"); // the system's own box, in the system's message font
    Answer(question, IDNO);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

} // namespace

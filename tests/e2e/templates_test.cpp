// The five dialog templates and the logo as the built setup program carries them, read back from its
// resources: every field that the dialogs' procedures and the progress meter rely on.
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// One expected control in template order; Text "*" makes the test read the control's text without
// comparing it, and Id -1 matches the label items whose id word reads back as -1.
struct Control {
    int Id;
    std::string Class;
    std::uint32_t Style;
    short X, Y, Width, Height;
    std::string Text; // "*" for any text
};

// One expected dialog; Name is the resource name looked up in the module, and Controls must list
// the items in the order the resource stores them, since the test compares them one after another.
struct Template {
    std::string Name;
    std::uint32_t Style;
    short X, Y, Width, Height;
    std::string Caption;
    std::vector<Control> Controls;
};

// The face name that follows the point size; it is present only because each template's style must
// carry DS_SETFONT.
const std::string kFace = "MS Sans Serif";

const Template kTemplates[] = {
    {"LICENSE", 0x90C800C0, 1, 1, 267, 189, "License Agreement",
     {{1, "BUTTON", 0x50010001, 158, 169, 50, 14, "I Agree"},
      {2, "BUTTON", 0x50010000, 211, 169, 50, 14, "Exit"},
      {101, "EDIT", 0x50010804, 10, 147, 246, 18,
       "You must agree to the terms of the above License Agreement to install and use TapeHerdsman. If you do "
       "not agree, click on the Exit button."},
      {102, "EDIT", 0x50010804, 8, 6, 222, 18, "IMPORTANT: Please read the following License Agreement"}}},
    {"MAIN", 0x90C800C0, 6, 19, 223, 100, "Installation",
     // Each label right before its field: Tab, the mnemonic and a screen reader pair them.
     {{-1, "STATIC", 0x50020000, 16, 11, 191, 33,
       "Please enter the drive and &directory folder where you would like TapeHerdsman to be located. To accept "
       "the default drive and directory simply press ENTER."},
      {104, "EDIT", 0x50810008, 19, 53, 184, 13, "*"}, // replaced at initialisation
      {1, "BUTTON", 0x50010001, 57, 79, 53, 14, "OK"},
      {2, "BUTTON", 0x50010000, 113, 79, 53, 14, "Cancel"}}},
    {"GROUP", 0x90C800C0, 6, 15, 184, 86, "DIALOG_1",
     {{101, "STATIC", 0x50020000, 12, 9, 160, 25,
       "Please enter the name of the program &group that you would like TapeHerdsman to use. To accept the "
       "default, simply press ENTER."},
      {102, "EDIT", 0x50810000, 11, 44, 162, 12, ""},
      {1, "BUTTON", 0x50010001, 50, 67, 39, 14, "OK"},
      {2, "BUTTON", 0x50010000, 92, 67, 41, 14, "Cancel"}}},
    {"IPROGRESS", 0x90C800C0, 6, 49, 194, 78, "Progress",
     {{2, "BUTTON", 0x50000000, 68, 55, 57, 14, "Cancel"},
      {101, "STATIC", 0x50000007, 15, 25, 164, 12, "frame"},
      {-1, "STATIC", 0x50020000, 16, 9, 160, 8, "Installing the TapeHerdsman files."}}},
    {"PROGRESS", 0x90C801C0, 6, 49, 194, 75, "Progress",
     {{2, "BUTTON", 0x50000000, 68, 54, 57, 14, "Cancel"},
      {101, "STATIC", 0x50000007, 15, 25, 164, 12, "frame"},
      {-1, "STATIC", 0x50020000, 16, 9, 160, 8, "Uncompressing the TapeHerdsman files."}}},
};

// A reader of the packed DLGTEMPLATE layout: words, and strings or ordinals in UTF-16.
class TemplateReader {
public:
    TemplateReader(const std::uint8_t* data, std::size_t size) : Data_(data), Size_(size) {}

    // Every read goes through here and is bounds-checked, so a short or truncated resource throws
    // DriverError instead of reading past the buffer; memcpy avoids an unaligned read.
    std::uint16_t Word() {
        if (Pos_ + 2 > Size_) throw DriverError("template ends early");
        std::uint16_t value;
        std::memcpy(&value, Data_ + Pos_, 2);
        Pos_ += 2;
        return value;
    }
    std::uint32_t Dword() {
        // The low word is read in its own statement because the order in which the operands of a
        // single expression are evaluated is unspecified; words 0x00C0 then 0x90C8 give
        // 0x90C800C0.
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    // Reinterprets the word as signed, so 0xFFFF becomes -1.
    short Short() { return static_cast<short>(Word()); }
    // A zero-terminated string of ASCII characters.
    std::string String() {
        std::string text;
        // Keeps the low byte of each UTF-16 unit and consumes the terminating zero; a leading zero
        // word yields "", which is how an absent menu or class reads.
        for (std::uint16_t c = Word(); c != 0; c = Word()) text += static_cast<char>(c);
        return text;
    }
    // A string, or 0xFFFF and an ordinal, written "#<ordinal>".
    std::string StringOrOrdinal() {
        // Peek does not advance and yields 0 past the end, so a truncated template falls into
        // String, whose Word throws.
        if (Peek() == 0xFFFF) {
            Word();
            char ordinal[8];
            // Eight bytes hold the longest result, "#65535" and its terminator; for example
            // 0xFFFF, 0x0080 gives "#128".
            std::snprintf(ordinal, sizeof ordinal, "#%u", static_cast<unsigned>(Word()));
            return ordinal;
        }
        return String();
    }
    // Rounds up to a multiple of four from the start of the resource: 38 becomes 40, and 40 stays
    // 40.
    void AlignToDword() { Pos_ = (Pos_ + 3) & ~std::size_t{3}; }
    // Not bounds-checked itself; the next Word throws if this moved past the end.
    void Skip(std::size_t bytes) { Pos_ += bytes; }

private:
    std::uint16_t Peek() const {
        std::uint16_t value = 0;
        if (Pos_ + 2 <= Size_) std::memcpy(&value, Data_ + Pos_, 2);
        return value;
    }
    const std::uint8_t* Data_;
    std::size_t Size_;
    std::size_t Pos_ = 0;
};

// The predefined classes that a template may name by ordinal.
std::string ClassOf(const std::string& raw) {
    // The ordinals come out of StringOrOrdinal as "#128", "#129" and "#130"; a class named by a
    // string is upper-cased, so "Button" also matches "BUTTON".
    if (raw == "#128") return "BUTTON";
    if (raw == "#129") return "EDIT";
    if (raw == "#130") return "STATIC";
    std::string upper = raw;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper;
}

class SetupResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded as a data file, so the built program's resources can be read without running its
        // code.
        Module_ = LoadLibraryExA(Artifact("setup_defaults").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // On failure the test stops here, Module_ stays null and TearDown skips FreeLibrary.
        ASSERT_NE(Module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (Module_ != nullptr) FreeLibrary(Module_);
    }
    // The bytes of a resource; empty when there is none.
    std::vector<std::uint8_t> Resource(const char* name, LPCSTR type) const {
        HRSRC found = FindResourceA(Module_, name, type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(Module_, found);
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
        // The bytes are copied into the vector, so the result does not depend on the module
        // staying loaded.
        return {bytes, bytes + SizeofResource(Module_, found)};
    }
    HMODULE Module_ = nullptr;
};

TEST_F(SetupResources, TheFiveDialogTemplatesAreAsDesigned) {
    for (const Template& expected : kTemplates) {
        // Failure messages name the template being checked.
        SCOPED_TRACE(expected.Name);
        const std::vector<std::uint8_t> bytes = Resource(expected.Name.c_str(), RT_DIALOG);
        ASSERT_FALSE(bytes.empty());
        TemplateReader reader(bytes.data(), bytes.size());
        // The classic layout (not the extended one, which begins with 1, 0xFFFF).
        const std::uint32_t style = reader.Dword();
        EXPECT_EQ(style, expected.Style);
        // The extended style must be zero.
        EXPECT_EQ(reader.Dword(), 0u) << "extended style";
        // The count is read here because the header stores it here, but it is checked only after
        // the font, once the header has been read through.
        const std::uint16_t count = reader.Word();
        EXPECT_EQ(reader.Short(), expected.X);
        EXPECT_EQ(reader.Short(), expected.Y);
        EXPECT_EQ(reader.Short(), expected.Width);
        EXPECT_EQ(reader.Short(), expected.Height);
        EXPECT_EQ(reader.StringOrOrdinal(), "") << "menu";
        EXPECT_EQ(reader.StringOrOrdinal(), "") << "window class";
        EXPECT_EQ(reader.String(), expected.Caption);
        // The point size and face are present only with DS_SETFONT; without it the reader would
        // misread the first control as font data.
        ASSERT_TRUE(style & DS_SETFONT);
        EXPECT_EQ(reader.Word(), 8) << "point size";
        EXPECT_EQ(reader.String(), kFace);
        // ASSERT rather than EXPECT, because a wrong count would make the loop read past or short
        // of the items.
        ASSERT_EQ(count, expected.Controls.size());
        for (const Control& control : expected.Controls) {
            SCOPED_TRACE(control.Id);
            // Each item starts on a four-byte boundary, after the padding left by the previous
            // item's strings.
            reader.AlignToDword();
            EXPECT_EQ(reader.Dword(), control.Style);
            EXPECT_EQ(reader.Dword(), 0u) << "extended style";
            EXPECT_EQ(reader.Short(), control.X);
            EXPECT_EQ(reader.Short(), control.Y);
            EXPECT_EQ(reader.Short(), control.Width);
            EXPECT_EQ(reader.Short(), control.Height);
            // The id word is cast to short so that 0xFFFF compares equal to -1.
            EXPECT_EQ(static_cast<short>(reader.Word()), control.Id);
            EXPECT_EQ(ClassOf(reader.StringOrOrdinal()), control.Class);
            // The text is read even for "*", to move the position past it.
            const std::string text = reader.StringOrOrdinal();
            if (control.Text != "*") {
                EXPECT_EQ(text, control.Text);
            }
            // A length word, then that many bytes of creation data, which are skipped unchecked.
            reader.Skip(reader.Word()); // creation data
        }
    }
}

TEST_F(SetupResources, TheLogoIs204By66In16Colours) {
    const std::vector<std::uint8_t> bytes = Resource("LOGO", RT_BITMAP);
    // A bitmap resource begins directly with BITMAPINFOHEADER, without a file header, so the
    // header is copied from offset zero.
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data(), sizeof header);
    EXPECT_EQ(header.biWidth, 204);
    EXPECT_EQ(header.biHeight, 66); // bottom-up, as the classic format stores it
    // Four bits per pixel give the sixteen colours.
    EXPECT_EQ(header.biBitCount, 4);
}

} // namespace

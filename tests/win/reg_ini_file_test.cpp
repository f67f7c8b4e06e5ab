// The registry ini class against the real registry of a throw-away Wine prefix.
#include "runtime/reg_ini_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Exercises TRegIniFile against the current user's registry under one test key. Each test starts
// and ends with that key tree deleted. It then stores values, either raw or through the class, and
// reads them back through the class or straight through the registry API. SetRaw plants data with
// types and sizes the class never writes itself, and RaisedBy turns a thrown ERegistryException
// into its message so expectations compare plain text. SetRootKey and OpenKey decide where later
// sections are read and created.
constexpr char kTestKey[] = "Software\\HerdTests\\RegIniFile";

class RegIniFileTest : public testing::Test {
protected:
    // Deleting the tree in both SetUp and TearDown means no test sees values left by an earlier
    // one, even one that stopped halfway.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }

    // Stores raw data, so that the class meets values that it never writes itself.
    static void SetRaw(const std::string& section, const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\" + section).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is passed as given, so it may leave out the terminating zero or end before the
        // text does; the string cases below rely on this.
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Besides returning the message, this also checks the class name. A call that throws nothing
    // yields "(nothing raised)", which matches no expected message, so a missing error still fails
    // the comparison. Exceptions of other types are not caught here and reach the test itself.
    static std::string RaisedBy(const std::function<void()>& action) {
        try {
            action();
        } catch (const ERegistryException& error) {
            EXPECT_STREQ(error.ClassName(), "ERegistryException");
            return error.Message();
        }
        return "(nothing raised)";
    }
};

TEST_F(RegIniFileTest, CreatesItsKeyUnderTheCurrentUser) {
    TRegIniFile registry(kTestKey);
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    EXPECT_NE(registry.CurrentKey(), nullptr);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegIniFileTest, ReadsStringsAsStored) {
    // Sizes count bytes. 12 is the 11 characters of C:\Programs plus its zero, and 14 is the 13 of
    // %WINDIR%\Help plus its zero. 3 keeps only "abc" of "abcdef" with no zero, and 6 keeps "ab",
    // a zero, "cd" and the final zero.
    SetRaw("S", "plain", REG_SZ, "C:\\Programs", 12);
    SetRaw("S", "expand", REG_EXPAND_SZ, "%WINDIR%\\Help", 14);
    SetRaw("S", "unterminated", REG_SZ, "abcdef", 3);
    SetRaw("S", "zero inside", REG_SZ, "ab\0cd", 6);
    SetRaw("S", "empty binary", REG_BINARY, "", 0);
    SetRaw("S", "empty string", REG_SZ, "", 0);

    TRegIniFile registry(kTestKey);
    const struct {
        const char* section;
        const char* name;
        const char* expected;
    } cases[] = {
        {"S", "plain", "C:\\Programs"},
        {"s", "PLAIN", "C:\\Programs"},     // the registry ignores case in key and value names
        {"S", "expand", "%WINDIR%\\Help"},  // not expanded
        {"S", "unterminated", "abc"},       // stored without its zero
        {"S", "zero inside", "ab"},         // up to the first zero
        {"S", "empty binary", ""},          // no data, whatever the type
        {"S", "empty string", ""},
        {"S", "missing", "default"},
        {"Missing section", "plain", "default"},
    };
    // Streaming the section and name labels which case failed in the test output.
    for (const auto& c : cases) {
        EXPECT_EQ(registry.ReadString(c.section, c.name, "default"), c.expected) << c.section << "/" << c.name;
    }
}

TEST_F(RegIniFileTest, RaisesForDataThatIsNotText) {
    const DWORD number = 7;
    // Here a number and non-empty binary data are refused, while the empty binary value above
    // reads as an empty string.
    SetRaw("S", "programs", REG_DWORD, &number, sizeof number);
    SetRaw("S", "blob", REG_BINARY, "xyz", 3);
    TRegIniFile registry(kTestKey);
    EXPECT_EQ(RaisedBy([&] { registry.ReadString("S", "programs", ""); }), "Invalid data type for 'programs'");
    EXPECT_EQ(RaisedBy([&] { registry.ReadString("S", "blob", ""); }), "Invalid data type for 'blob'");
}

TEST_F(RegIniFileTest, WritesIntoASectionOfTheOpenKeyAsPlainText) {
    {
        // The inner scope ends this object's life before the value is read back directly.
        TRegIniFile registry(kTestKey);
        registry.WriteString("Product", "DisplayName", "Tape Herdsman");
        registry.WriteString("Product", "DisplayName", "TapeHerdsman"); // replaces
        registry.WriteString("Product", "UnInstallString", "C:\\a b\\UnInstal.Exe");
    }
    char data[64] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    // RRF_RT_ANY accepts any stored type, so the read cannot reject a wrong type; the test checks
    // the type itself on the next lines.
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Product").c_str(), "DisplayName",
                           RRF_RT_ANY, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(data, "TapeHerdsman");
    TRegIniFile reader(kTestKey);
    EXPECT_EQ(reader.ReadString("Product", "UnInstallString", ""), "C:\\a b\\UnInstal.Exe");
}

TEST_F(RegIniFileTest, WritesNumbersAsDwords) {
    {
        TRegIniFile registry(kTestKey);
        registry.WriteDword("Product", "EstimatedSize", 7);
        registry.WriteDword("Product", "EstimatedSize", 0xFFFFFFFF); // replaces, all 32 bits
    }
    DWORD data = 0;
    DWORD size = sizeof data;
    DWORD type = 0;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Product").c_str(), "EstimatedSize",
                           RRF_RT_ANY, &type, &data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // A size of 4 shows the value was stored as a 32-bit DWORD, not as a wider number.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data, 0xFFFFFFFFu);
}

TEST_F(RegIniFileTest, ANewRootClosesTheKeyAndLaterOpeningsStartThere) {
    TRegIniFile registry(kTestKey);
    registry.SetRootKey(HKEY_CURRENT_USER); // the same root keeps the key
    EXPECT_NE(registry.CurrentKey(), nullptr);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // With no key open, a section is created under the root itself.
    registry.WriteString(std::string(kTestKey) + "\\Rooted", "v", "x");
    EXPECT_TRUE(registry.OpenKey(kTestKey, false));
    EXPECT_EQ(registry.ReadString("Rooted", "v", ""), "x");
    // Nowhere was never created, so opening it fails.
    EXPECT_FALSE(registry.OpenKey(std::string(kTestKey) + "\\Nowhere", false));
    EXPECT_NE(registry.CurrentKey(), nullptr); // a failed opening keeps the key that was open
}

TEST_F(RegIniFileTest, FailedWritesNameTheSectionOrTheValue) {
    TRegIniFile registry(kTestKey);
    // A root that is no key at all: the section cannot be created.
    registry.SetRootKey(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7654321)));
    EXPECT_EQ(RaisedBy([&] { registry.WriteString("TapeHerdsman", "DisplayName", "x"); }),
              "Failed to create key TapeHerdsman");
    EXPECT_EQ(RaisedBy([&] { registry.WriteDword("TapeHerdsman", "NoModify", 1); }),
              "Failed to create key TapeHerdsman");

    // A second object is needed because the first now has the invalid handle as its root.
    TRegIniFile writer(kTestKey);
    // Value names are limited to 16383 characters.
    const std::string tooLong(20000, 'v');
    // The expected message quotes the whole 20000-character name, so it is built from the same
    // string.
    EXPECT_EQ(RaisedBy([&] { writer.WriteString("S", tooLong.c_str(), "x"); }), "Failed to set data for '" + tooLong + "'");
    EXPECT_EQ(RaisedBy([&] { writer.WriteDword("S", tooLong.c_str(), 1); }), "Failed to set data for '" + tooLong + "'");
}

} // namespace

#pragma once
// Text in Windows' ANSI code page, walked by characters. In the double-byte code pages of East Asian Windows a
// character's second byte may be 0x5C ("\"), 0x7C ("|") or any other ASCII value from 0x40 on, so a path is read
// character by character, never byte by byte. Portable: the lead-byte ranges are tabled here, not asked of Windows.
#include <cstddef>
#include <string>
#include <string_view>

// Japanese (Shift JIS), Simplified Chinese (GBK), Korean (Unified Hangul Code), Traditional Chinese (Big5).
inline constexpr unsigned kCodePageJapanese = 932;
inline constexpr unsigned kCodePageSimplifiedChinese = 936;
inline constexpr unsigned kCodePageKorean = 949;
inline constexpr unsigned kCodePageTraditionalChinese = 950;

// The first byte of a two-byte character in codePage; never true in a single-byte code page.
bool IsLeadByte(unsigned codePage, unsigned char byte);

// The process's ANSI code page: the Windows programs set it once at start (from GetACP); until then, and in
// herdpack, every byte is a character of its own.
extern unsigned ProcessAnsiCodePage;
unsigned AnsiCodePage();
inline void SetAnsiCodePage(unsigned codePage) { ProcessAnsiCodePage = codePage; }

// The length of the character that starts at text[at]: two for a lead byte with a byte behind it.
std::size_t CharLength(std::string_view text, std::size_t at, unsigned codePage);

// Where the last character of text starts (npos for an empty text). A lead byte at the very end stands alone.
std::size_t LastCharStart(std::string_view text, unsigned codePage);

// The text's last character is the single byte c (never the second byte of a double-byte character).
bool EndsWithChar(std::string_view text, char c, unsigned codePage);

// The start of the first or last single-byte character of text that is one of set, or npos.
std::size_t FindFirstCharOf(std::string_view text, std::string_view set, unsigned codePage, std::size_t from = 0);
std::size_t FindLastCharOf(std::string_view text, std::string_view set, unsigned codePage);

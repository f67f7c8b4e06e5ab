/*
 * Walks ANSI text one character at a time. CharLength uses the code page's lead-byte ranges to
 * decide whether a character takes one byte or two. Every search walks from the start of the text
 * with it and matches only single-byte characters, so a trail byte equal to a searched ASCII value
 * is never found.
 */
#include "runtime/code_page.h"

unsigned ProcessAnsiCodePage = 0;

std::size_t CharLength(std::string_view text, std::size_t at, unsigned codePage) {
    // A lead byte in the last position counts as one byte, so a walk never steps past the end: in
    // code page 932, "\x81\x5C" at 0 has length 2, but "\x81" alone has length 1.
    return at + 1 < text.size() && IsLeadByte(codePage, static_cast<unsigned char>(text[at])) ? 2 : 1;
}

bool IsLeadByte(unsigned codePage, unsigned char byte) {
    switch (codePage) {
    case kCodePageJapanese: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case kCodePageSimplifiedChinese:
    case kCodePageKorean:
    case kCodePageTraditionalChinese: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}

unsigned AnsiCodePage() { return ProcessAnsiCodePage; }

std::size_t LastCharStart(std::string_view text, unsigned codePage) {
    // A trail byte can look like a lead byte, so only a walk from the start tells where characters begin.
    std::size_t last = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); at += CharLength(text, at, codePage)) last = at;
    return last;
}

bool EndsWithChar(std::string_view text, char c, unsigned codePage) {
    const std::size_t last = LastCharStart(text, codePage);
    return last != std::string_view::npos && last + 1 == text.size() && text[last] == c;
}

std::size_t FindFirstCharOf(std::string_view text, std::string_view set, unsigned codePage, std::size_t from) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharLength(text, at, codePage);
        // The walk starts at 0 even when from is later, because only a walk from the start knows
        // where characters begin. A two-byte character that starts before from is skipped whole.
        if (at >= from && length == 1 && set.find(text[at]) != std::string_view::npos) return at;
        at += length;
    }
    return std::string_view::npos;
}

std::size_t FindLastCharOf(std::string_view text, std::string_view set, unsigned codePage) {
    std::size_t found = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharLength(text, at, codePage);
        if (length == 1 && set.find(text[at]) != std::string_view::npos) found = at;
        at += length;
    }
    return found;
}

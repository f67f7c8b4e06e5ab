/*
 * Fills placeholders in configured texts by plain substitution, one value per marker in order.
 */
#include "runtime/text_template.h"

// Scans byte by byte and matches the marker only while values remain, so an empty list copies the
// text unchanged; the last value repeats: "%s-%s-%s" with {"a", "b"} gives "a-b-b".
std::string FillIn(std::string_view text, std::string_view marker, std::initializer_list<std::string_view> values) {
    std::string out;
    const std::string_view* value = values.begin();
    for (std::size_t at = 0; at < text.size();) {
        if (value != values.end() && text.substr(at, marker.size()) == marker) {
            out += *value;
            if (value + 1 != values.end()) ++value;
            at += marker.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string WithDiskNumber(std::string_view text, int disk) { return FillIn(text, "%d", {std::to_string(disk)}); }

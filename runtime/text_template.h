#pragma once
// The configured texts' placeholders: a plain replacement, not a format, since a vendor's text may hold any "%".
#include <initializer_list>
#include <string>
#include <string_view>

// The text with each `marker` replaced by the next of `values`, the last one for every marker after it.
std::string FillIn(std::string_view text, std::string_view marker, std::initializer_list<std::string_view> values);

// The text with every "%d" replaced by the disk's number.
std::string WithDiskNumber(std::string_view text, int disk);

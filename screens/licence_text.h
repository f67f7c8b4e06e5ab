#pragma once
// The licence agreement that the first dialog shows, assembled with the product's name in its places.
#include <string>
#include <string_view>

// The opening sentence, four headed sections and the trademark sentence, separated by blank lines
// ("\r\n\r\n"); the product name appears 18 times, each time as a whole word. No final line break.
std::string BuildLicenceText(std::string_view productName);

#pragma once
// The form that the destination dialog asks of a folder before it tries to create and enter it.
#include <string_view>

// At least two characters, a capital letter A to Z, then ":". What follows the colon is not examined:
// creating and entering the folder decides the rest.
bool IsAcceptableDestination(std::string_view text);

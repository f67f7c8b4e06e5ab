#pragma once
// The form that the destination dialog asks of a folder before it tries to create and enter it.
#include "runtime/code_page.h"

#include <string_view>

// A capital letter A to Z and ":", then nothing more, or "\" and the rest of the path. A text that ends in
// blanks or dots is refused too: Windows drops them when it creates the folder, and the installer's later
// paths, which join file names behind the text, would name no folder at all. Creating and entering the
// folder decides the rest.
bool IsAcceptableDestination(std::string_view text, unsigned codePage = AnsiCodePage());

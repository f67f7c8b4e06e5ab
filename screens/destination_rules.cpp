#include "screens/destination_rules.h"

bool IsAcceptableDestination(std::string_view text) {
    return text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':';
}

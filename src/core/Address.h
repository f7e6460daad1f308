// Dotted IPv4 address text.
#pragma once

#include <string_view>

namespace ravo {

// True when the text, without surrounding blanks and line breaks, is four
// decimal parts of 0 to 255 (at most three digits each) joined by dots.
bool IsDottedIPv4(std::string_view text);

}  // namespace ravo

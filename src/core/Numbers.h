// Decimal numbers in stored texts, read alike in both builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ravo {

// The leading decimal number of a text as Windows reads it into its 32-bit
// long (strtol): blanks, a sign, the digits up to the first other byte; a
// number beyond the range gives the nearest end of it (2147483647 or
// -2147483648).  Nothing when the text holds no such number.
std::optional<std::int32_t> LeadingNumber32(std::string_view text);

}  // namespace ravo

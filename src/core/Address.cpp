/*
 * Validates dotted IPv4 text in one scan that tracks dots, digits per part and each part's value.
 */
#include "core/Address.h"

#include "core/ResultCode.h"

namespace ravo {

bool IsDottedIPv4(std::string_view text) {
  const std::string_view address = TrimControl(text);
  int parts = 0;
  int digits = 0;
  int value = 0;
  for (char c : address) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (++digits > 3 || value > 255) return false;
    } else if (c == '.' && digits > 0 && parts < 3) {
      ++parts;
      digits = 0;
      value = 0;
    } else {
      return false;
    }
  }
  // A trailing dot leaves digits at zero, so "1.2.3." fails.
  return parts == 3 && digits > 0;
}

}  // namespace ravo

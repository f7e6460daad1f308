// The current address: the success rule of an address check, and the one
// place where a new address is stored and announced.
#include <algorithm>
#include <cctype>

#include "core/Address.h"
#include "core/Constants.h"
#include "core/Markup.h"
#include "core/ResultCode.h"
#include "core/Texts.h"
#include "engine/RavoGlobals.h"

namespace ravo {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// A check succeeds only with a complete transfer whose body is an address:
// at least 7 bytes (1.1.1.1) and, without surrounding blanks and line breaks,
// dotted IPv4.  An error page of a proxy or a captive portal is a failure, not
// a new address.
bool TRavoGlobals::AddressAnswerUsable(int error, const std::string& body) {
  return error == 0 && body.size() >= 7 && IsDottedIPv4(body);
}

std::string TRavoGlobals::ShownAddress() const { return std::string(TrimControl(CurrentAddress)); }

bool TRavoGlobals::IsLocalAddress(const std::string& address) {
  const auto& list = AdapterList(false);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return SameIgnoringCase(entry, address); });
}

// The address is kept as the server sent it (a change is the exact body), but
// shown and logged without the blanks and control bytes around it: a line
// break or an escape sequence of the answer never reaches the log file raw.
void TRavoGlobals::SetCurrentAddress(const std::string& address) {
  CurrentAddress = address;
  const std::string shown = ShownAddress();
  LogMessage(text::kAddressFound + EscapeMarkupText(shown) + text::kAddressFoundTail);
  const bool internal = IsLocalAddress(address);
  if (MainWindow) {
    MainWindow->SetTrayHint(std::string(kWindowTitlePrefix) + std::string(kVersion) + ": " + shown);
    MainWindow->SetAddressMode(internal);
  } else if (Service) {
    Service->SetAddressMode(internal);
  }
}

}  // namespace ravo

// The tray password's store.  Its absence marks settings that this version
// has not used yet: the account and the host list are erased then.
#include "network/Ravo.h"

namespace ravo {

namespace {

const std::string kTrayPassword = "TrayPassword";

}  // namespace

void TRavo::SetTrayPassword(const std::string& password) {
  // An empty password is stored as one zero byte, so the value still exists.
  const std::string stored = password.empty() ? std::string(1, '\0') : password;
  engine_.Globals.Registry.WriteString(kTrayPassword, engine_.Globals.Base64Encode(stored));
}

std::string TRavo::GetTrayPassword() {
  auto& registry = engine_.Globals.Registry;
  if (auto stored = registry.ReadString(kTrayPassword)) {
    std::string password = engine_.Globals.Base64Decode(*stored);
    const auto zero = password.find('\0');
    if (zero != std::string::npos) password.resize(zero);
    return password;
  }
  SetTrayPassword("");
  engine_.Globals.SetUsername("");
  engine_.Globals.SetPassword("");
  LoadHostList("");
  return {};
}

}  // namespace ravo

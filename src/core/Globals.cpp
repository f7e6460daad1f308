/*
 * Implements the settings object over one registry key, which the constructor opens with creation
 * allowed under the root chosen at creation. Each getter reads one named value through ReadBool,
 * ReadInteger or ReadString, which return the stored value or the fallback and write the fallback
 * only when create is set. Passwords are kept as Base64, and the codec members forward to the
 * shared functions, with ProtectQuery adding the program's query key.
 */
#include "core/Globals.h"

#include "core/Codecs.h"
#include "core/Constants.h"
#include "core/ResultCode.h"
#include "platform/Identity.h"

namespace ravo {

namespace {

const std::string kUsername = "Username";
const std::string kPassword = "Password";
const std::string kChecked = "Checked";
const std::string kAltPortValue = "AltPort";
const std::string kSecureConnection = "SecureConnection";
const std::string kUseProxy = "UseProxy";
const std::string kProxyAddress = "ProxyAddress";
const std::string kProxyPort = "ProxyPort";
const std::string kProxyAuth = "ProxyAuth";
const std::string kProxyUsername = "ProxyUsername";
const std::string kProxyPassword = "ProxyPassword";

}  // namespace

// Delegates to the root constructor: an administrator gets the LocalMachine root, any other
// account the CurrentUser root.
TGlobals::TGlobals() : TGlobals(UserIsAdmin() ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser) {}

TGlobals::TGlobals(RegistryRoot root) : KeyPath(kKeyPath), ServiceName(kServiceName), mainRoot_(root) {
  // The root is set before the key is opened; passing true lets a first run create the key.
  Registry.SetRoot(root);
  Registry.OpenKey(KeyPath, true);
}

TGlobals::~TGlobals() { Registry.CloseKey(); }

bool TGlobals::OpenMainKey() {
  // The root is set again first, since a key movement may have left Registry on another root.
  Registry.SetRoot(mainRoot_);
  return Registry.OpenKey(KeyPath, true);
}

std::string TGlobals::EscapeUrlText(std::string_view text) const { return ravo::EscapeUrlText(text); }
std::string TGlobals::Base64Encode(std::string_view bytes) const { return ravo::Base64Encode(bytes); }
std::string TGlobals::Base64Decode(std::string_view text) const { return ravo::Base64Decode(text); }
std::string TGlobals::XorWithKey(std::string_view data, std::string_view key) const {
  return ravo::XorWithKey(data, key);
}
std::string TGlobals::ProtectQuery(std::string_view url) const { return ravo::ProtectQuery(url, kQueryKey); }
int TGlobals::ParseResultCode(std::string_view line) const { return ravo::ParseResultCode(line); }

// A value of another type than the program writes counts as absent, so a
// hand-edited value of the wrong type falls back to the default.
bool TGlobals::ReadBool(const std::string& name, bool fallback, bool create) {
  // An absent or wrong-typed value yields no value here, so the fallback path runs.
  if (auto value = Registry.ReadBool(name)) return *value;
  if (create) Registry.WriteBool(name, fallback);
  return fallback;
}

int TGlobals::ReadInteger(const std::string& name, int fallback, bool create) {
  if (auto value = Registry.ReadInteger(name)) return *value;
  if (create) Registry.WriteInteger(name, fallback);
  return fallback;
}

std::string TGlobals::ReadString(const std::string& name, const std::string& fallback, bool create) {
  if (auto value = Registry.ReadString(name)) return *value;
  if (create) Registry.WriteString(name, fallback);
  return fallback;
}

std::string TGlobals::GetUsername() { return ReadString(kUsername, "", false); }

void TGlobals::SetUsername(const std::string& name) {
  // An equal name returns early and keeps "Checked"; only a real change empties it.
  if (GetUsername() == name) return;
  Registry.WriteString(kUsername, name);
  Registry.WriteString(kChecked, "");
}

// The value holds Base64 of the password bytes; the setter encodes and the getter decodes.
std::string TGlobals::GetPassword() { return Base64Decode(ReadString(kPassword, "", false)); }
void TGlobals::SetPassword(const std::string& password) {
  Registry.WriteString(kPassword, Base64Encode(password));
}

// create is true, so the first read of a fresh key writes false into it.
bool TGlobals::GetAltPort() { return ReadBool(kAltPortValue, false, true); }
void TGlobals::SetAltPort(bool on) { Registry.WriteBool(kAltPortValue, on); }
// Off when absent, and never written by reading: a fresh store stays without it.
bool TGlobals::GetSecureConnection() { return ReadBool(kSecureConnection, false, false); }
void TGlobals::SetSecureConnection(bool on) { Registry.WriteBool(kSecureConnection, on); }
bool TGlobals::GetUseProxy() { return ReadBool(kUseProxy, false, true); }
void TGlobals::SetUseProxy(bool on) { Registry.WriteBool(kUseProxy, on); }
std::string TGlobals::GetProxyAddress() { return ReadString(kProxyAddress, "", true); }
void TGlobals::SetProxyAddress(const std::string& host) { Registry.WriteString(kProxyAddress, host); }
// A fresh key gets "8080" written on its first read.
std::string TGlobals::GetProxyPort() { return ReadString(kProxyPort, "8080", true); }
void TGlobals::SetProxyPort(const std::string& port) { Registry.WriteString(kProxyPort, port); }
bool TGlobals::GetProxyAuth() { return ReadBool(kProxyAuth, false, true); }
void TGlobals::SetProxyAuth(bool on) { Registry.WriteBool(kProxyAuth, on); }
std::string TGlobals::GetProxyUsername() { return ReadString(kProxyUsername, "", true); }
void TGlobals::SetProxyUsername(const std::string& name) { Registry.WriteString(kProxyUsername, name); }
std::string TGlobals::GetProxyPassword() { return Base64Decode(ReadString(kProxyPassword, "", true)); }
void TGlobals::SetProxyPassword(const std::string& password) {
  Registry.WriteString(kProxyPassword, Base64Encode(password));
}

std::string TGlobals::GetUpdateServer() {
  // create is false, so reading never adds the value; an empty value also falls back to the
  // built-in host.
  const std::string host = ReadString(std::string(kUpdateServerValue), "", false);
  return host.empty() ? std::string(kUpdateServerHost) : host;
}

std::string TGlobals::GetUpdateServerTlsPort() {
  const std::string port = ReadString(std::string(kSecurePortValue), "", false);
  // Five digits at most keep std::stoi within int; "99999" then fails the range test, as does "0",
  // and either returns "443".
  const bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
  return digits && std::stoi(port) >= 1 && std::stoi(port) <= 65535 ? port : std::string(kSecurePort);
}

}  // namespace ravo

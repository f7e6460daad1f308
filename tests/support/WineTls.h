// Windows-build tests over TLS: the certificates made at test time by the
// native ravo_testcerts, with their CA trusted in the Wine prefix's machine
// "Root" store by ravo_trust_root.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/Win32Processes.h"

namespace ravo::test {

// Every certificate kind of ravo_testcerts for the names (separated by
// blanks) in the Linux folder, the CA added to the trusted roots.  False
// when either step failed.
inline bool MakeTrustedCertificates(const std::string& folder, const std::string& names) {
  std::filesystem::remove_all(FromLinux(folder));
  std::filesystem::create_directories(FromLinux(folder));
  RunLinuxShell(folder + "/make.sh", std::string(RAVO_TESTCERTS_LINUX_PATH) + " " + folder + " " + names + " >" +
                                         folder + "/make.log 2>&1 && touch " + folder + "/made");
  if (!WaitFor([&] { return std::filesystem::exists(FromLinux(folder + "/made")); }, 20000)) return false;
  Process trust(FromLinux(RAVO_TRUST_ROOT_PATH), L"ravo_trust_root \"" + FromLinux(folder + "/ca.pem").wstring() + L"\"");
  return trust.Started() && trust.Wait(20000) && trust.ExitCode() == 0;
}

// The reference server's options for TLS with one kind of those certificates.
inline std::string TlsOptions(const std::string& folder, const std::string& kind) {
  return "--tls-cert " + folder + "/" + kind + ".pem";
}

}  // namespace ravo::test

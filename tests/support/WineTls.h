// Windows-build tests over TLS: the certificates made at test time (by
// tests/support/make-tls-certs, natively) with their CA trusted in the Wine
// prefix's machine "Root" store, and a native OpenSSL server on loopback.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/Win32Processes.h"

namespace ravo::test {

// The certificates for `name` in the Linux folder (made once per folder and
// process), the CA added to the trusted roots.  False when either step failed.
inline bool MakeTrustedCertificates(const std::string& folder, const std::string& name) {
  std::filesystem::remove_all(FromLinux(folder));
  std::filesystem::create_directories(FromLinux(folder));
  RunLinuxShell(folder + "/make.sh", std::string(RAVO_SOURCE_DIR) + "/tests/support/make-tls-certs " + folder + " " +
                                         name + " >" + folder + "/make.log 2>&1");
  if (!WaitFor([&] { return std::filesystem::exists(FromLinux(folder + "/expired.pem")); }, 20000)) return false;
  Process trust(FromLinux(RAVO_TRUST_ROOT_PATH),
                L"ravo_trust_root \"" + FromLinux(folder + "/ca.pem").wstring() + L"\"");
  return trust.Started() && trust.Wait(20000) && trust.ExitCode() == 0;
}

// `openssl s_server -www` on address:port with one of those certificates:
// it answers "GET /" with a page that names the protocol and says whether
// the session was reused.  Stopped (and awaited) by the destructor.
class OpensslServer {
 public:
  OpensslServer(const std::string& folder, const std::string& certificate, const std::string& address, int port)
      : folder_(folder), tag_(certificate + std::to_string(port)) {
    const std::string base = folder + "/" + certificate;
    const std::string listen = address + ":" + std::to_string(port);
    Shell("cd " + folder + " && openssl s_server -accept " + listen + " -cert " + base + ".pem -key " + base +
          ".key -www -quiet </dev/null >" + tag_ + ".log 2>&1 & echo $! >" + folder + "/" + tag_ + ".pid");
    // Ready once it accepts a connection.
    ready_ = WaitFor([&] {
      SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<u_short>(port));
      to.sin_addr.s_addr = inet_addr(address.c_str());
      const bool up = connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
      closesocket(probe);
      return up;
    }, 15000);
  }
  ~OpensslServer() {
    Shell("pid=$(cat " + folder_ + "/" + tag_ + ".pid); kill $pid; for i in $(seq 100); do kill -0 $pid 2>/dev/null "
          "|| break; sleep 0.05; done");
  }
  OpensslServer(const OpensslServer&) = delete;
  OpensslServer& operator=(const OpensslServer&) = delete;
  bool Ready() const { return ready_; }

 private:
  void Shell(const std::string& command) const { RunLinuxShell(folder_ + "/" + tag_ + ".sh", command); }
  std::string folder_;
  std::string tag_;
  bool ready_ = false;
};

}  // namespace ravo::test

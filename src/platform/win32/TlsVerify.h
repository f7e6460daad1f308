// The check of a TLS server's certificate, made by the program itself after
// Schannel's handshake: the same decision on every Windows and under Wine.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "platform/TlsSession.h"

namespace ravo::tls {

struct Verdict {
  Failure failure = Failure::None;
  DWORD code = 0;  // the policy's error, or the chain's own error as such a code
};

// `certificate` is the server's, as Schannel received it (its store holds
// the intermediates the server sent); `serverName` the name it must carry.
Verdict VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& serverName);

}  // namespace ravo::tls

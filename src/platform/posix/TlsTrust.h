// Native builds only: the tests' way to trust their own CA besides the
// system's (OpenSSL's default verify paths).  The Windows tests add their CA
// to the prefix's Root store instead, so the Win32 side has nothing of this.
#pragma once

#include <string>

namespace ravo::tls {

// Adds the PEM certificates of this file to the roots every later session
// trusts.  Returns false when the file cannot be read.
bool TrustCaFileForTests(const std::string& pemPath);

// Forgets the sessions kept for resumption (the next handshake is full).
void ForgetSessionsForTests();

}  // namespace ravo::tls

// ravo_testcerts FOLDER NAME...: writes the TLS tests' certificates (see
// TestCerts.h) for these server names into FOLDER.
#include <cstdio>

#include "TestCerts.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: ravo_testcerts FOLDER NAME...\n", stderr);
    return 2;
  }
  std::string error;
  if (!ravo::testcerts::WriteTestCertificates(argv[1], std::vector<std::string>(argv + 2, argv + argc), error)) {
    std::fprintf(stderr, "ravo_testcerts: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

/*
 * Holds one process-wide system record, built on first use with admin set for effective user root;
 * a reset rebuilds it afresh.
 */
#include "platform/posix/SystemRecord.h"

#include <unistd.h>

namespace ravo {

namespace {

SystemRecord Fresh() {
  SystemRecord record;
  record.admin = geteuid() == 0;
  return record;
}

}  // namespace

SystemRecord& TheSystemRecord() {
  static SystemRecord record = Fresh();
  return record;
}

// Assigning a fresh record clears every field at once, including services, calls, messages and
// windows.
void ResetSystemRecord() { TheSystemRecord() = Fresh(); }

}  // namespace ravo

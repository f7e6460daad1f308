/*
 * Builds the crash dump's file name from a local time and a process id, zero-padding each date and
 * time field.
 */
#include "platform/CrashReport.h"

#include <cstdio>

namespace ravo {

std::filesystem::path CrashReportName(const LocalTime& time, unsigned long processId) {
  char name[64];
  std::snprintf(name, sizeof name, "Ravo-%04d%02d%02d-%02d%02d%02d-%lu.dmp", time.year, time.month, time.day,
                time.hour, time.minute, time.second, processId);
  return name;
}

}  // namespace ravo

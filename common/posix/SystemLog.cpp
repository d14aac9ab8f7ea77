/*
 * Writes one printf-style message as a line on standard error.
 */
#include "common/posix/SystemLog.h"

#include <cstdarg>
#include <cstdio>

namespace morvalen::posix {

void system_log(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  // Messages over 2,047 characters are cut.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace morvalen::posix

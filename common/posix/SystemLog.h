#pragma once

namespace morvalen::posix {

// The system log: one line on standard error, printf-style.
[[gnu::format(printf, 1, 2)]] void system_log(const char* format, ...);

}  // namespace morvalen::posix

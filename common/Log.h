#pragma once

#include <string>

// printf-style diagnostics. The log has no destination: the entry points accept their
// arguments and write nothing, and open() reports that no log file can be opened. The log
// file name is still fixed at start-up from MORVALEN_LOGFILE (else "/tmp/MorvalenPluginLog.txt").
namespace morvalen::log {

extern std::string gLogFileName;
extern int gIndent;

[[gnu::format(printf, 1, 2)]] void print(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void printl(const char* format, ...);
[[gnu::format(printf, 2, 3)]] void warning(bool flag, const char* format, ...);
[[gnu::format(printf, 2, 3)]] void error(bool flag, const char* format, ...);

bool open();
void close();
void indent();
void outdent();
void setFileName(const std::string& name);

}  // namespace morvalen::log

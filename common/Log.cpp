/*
 * Keeps the log file name and indent depth, while every output entry point does nothing.
 */
#include "common/Log.h"

#include <cstdlib>

namespace morvalen::log {

namespace {

std::string initial_log_file_name() {
  const char* from_environment = std::getenv("MORVALEN_LOGFILE");
  // An unset variable falls back to the fixed path, and a set but empty value is kept.
  return from_environment ? from_environment : "/tmp/MorvalenPluginLog.txt";
}

}  // namespace

std::string gLogFileName = initial_log_file_name();
int gIndent = 0;

void print(const char*, ...) {}
void printl(const char*, ...) {}
void warning(bool, const char*, ...) {}
void error(bool, const char*, ...) {}

bool open() { return false; }
void close() {}
void indent() { ++gIndent; }
void outdent() { --gIndent; }
void setFileName(const std::string& name) { gLogFileName = name; }

}  // namespace morvalen::log

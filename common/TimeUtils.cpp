#include "common/TimeUtils.h"

#include <chrono>
#include <iomanip>
#include <sstream>

namespace morvalen::time {

namespace {

std::string format_utc(long seconds, const char* format) {
  const std::time_t t = seconds;
  std::tm broken_down{};
  gmtime_r(&t, &broken_down);
  std::ostringstream out;
  out << std::put_time(&broken_down, format);
  return out.str();
}

}  // namespace

std::time_t get_iso8601_time(const std::string& text) {
  std::tm parsed{};
  ::strptime(text.c_str(), "%FT%T%z", &parsed);
  // strptime leaves the written offset in tm_gmtoff (0 when the text carries none): the fields
  // are the local time at that offset, so the instant is their UTC reading minus the offset.
  const long offset = parsed.tm_gmtoff;  // timegm resets it
  return ::timegm(&parsed) - offset;
}

std::tm convert_iso8601(const std::string& text) {
  ::tzset();
  const std::time_t instant = get_iso8601_time(text);
  std::tm local{};
  ::localtime_r(&instant, &local);
  return local;
}

std::tm get_time(const std::string& text, bool add_1900_to_year) {
  static const std::string format = "%Y-%h-%d %H:%M:%S %Z";
  std::tm parsed{};
  std::istringstream in(text);
  in >> std::get_time(&parsed, format.c_str());
  if (add_1900_to_year) parsed.tm_year += 1900;
  return parsed;
}

std::time_t get_epoch_time(const std::string& text) {
  std::tm parsed = get_time(text, false);
  return ::timegm(&parsed);
}

std::string utc_to_time_string(long seconds) { return format_utc(seconds, "%Y-%m-%d %H:%M:%S %Z"); }

std::string utc_to_date_string(long seconds) { return format_utc(seconds, "%Y-%m-%d"); }

long now_utc() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace morvalen::time

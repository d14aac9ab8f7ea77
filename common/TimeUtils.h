#pragma once

#include <ctime>
#include <string>

namespace morvalen::time {

// "%FT%T%z" text to the local broken-down time of the instant it names.
std::tm convert_iso8601(const std::string& text);
// "%FT%T%z" text to seconds since the epoch, honouring the offset written in the text.
std::time_t get_iso8601_time(const std::string& text);
// "%Y-%h-%d %H:%M:%S %Z" text to a broken-down time; optionally adds 1900 to the year field.
std::tm get_time(const std::string& text, bool add_1900_to_year);
std::time_t get_epoch_time(const std::string& text);
std::string utc_to_time_string(long seconds);
std::string utc_to_date_string(long seconds);
long now_utc();

}  // namespace morvalen::time

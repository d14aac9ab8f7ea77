#pragma once

#include <string>
#include <string_view>

namespace morvalen {

// The words with which every failure that the machine's memory ran short for says so.
inline constexpr std::string_view memory_ran_short = "the machine ran out of memory";

// A line that names what failed, followed by why: "No texture of that size and format can be made
// on the GPU (the machine ran out of memory)".
inline std::string for_want_of_memory(std::string_view line) {
  return std::string(line) + " (" + std::string(memory_ran_short) + ")";
}

}  // namespace morvalen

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

// Whether a line says that the machine ran out of memory.
inline bool says_memory_ran_short(std::string_view line) { return line.find(memory_ran_short) != line.npos; }

// Whether the dynamic loader's reason for not loading a library tells that it was refused memory:
// a mapping of a library file (glibc keeps no reason of the system's for that, and for the
// program's and the system's own library files it is a shortage of memory) or an allocation of
// its own.
inline bool loader_ran_out_of_memory(std::string_view reason) {
  constexpr std::string_view phrases[] = {"failed to map segment", "cannot map zero-fill pages", "cannot allocate",
                                          "cannot create shared object descriptor", "out of memory"};
  for (const std::string_view phrase : phrases) {
    if (reason.find(phrase) != reason.npos) return true;
  }
  return false;
}

}  // namespace morvalen

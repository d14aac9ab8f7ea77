#pragma once

#include <string_view>

namespace morvalen {

// A view without leading and trailing space, tab, line feed, vertical tab and carriage return.
std::string_view trim(std::string_view text);
// A number in [low, high] from the C generator, seeded once per process. Bounds given the wrong
// way round name the same interval: random(5, 1) is random(1, 5).
int random(int low, int high);

}  // namespace morvalen

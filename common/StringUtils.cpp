#include "common/StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>

namespace morvalen {

std::string_view trim(std::string_view text) {
  constexpr std::string_view white_space = " \t\n\v\r";
  const auto first = text.find_first_not_of(white_space);
  if (first == std::string_view::npos) return text.substr(text.size());
  const auto last = text.find_last_not_of(white_space);
  return text.substr(first, last - first + 1);
}

int random(int low, int high) {
  static std::once_flag seeded;
  std::call_once(seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
  if (high < low) std::swap(low, high);
  // The width of [low, high] needs 33 bits when the bounds span the whole int range.
  const std::int64_t width = std::int64_t{high} - low + 1;
  return static_cast<int>(low + std::rand() % width);
}

}  // namespace morvalen

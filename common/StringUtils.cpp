#include "common/StringUtils.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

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
  return low + std::rand() % (high - low + 1);
}

}  // namespace morvalen

/*
 * Checks local_path one component at a time. An empty path passes and a path with no leading slash
 * fails. Any ".." component fails, while "." and empty components pass.
 */
#include "src/profile/LocalPath.h"

#include <string_view>

namespace morvalen::profile {

bool local_path_stays_inside(const std::string& local_path) {
  if (local_path.empty()) return true;
  if (local_path.front() != '/') return false;
  std::string_view rest(local_path);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto component = rest.substr(0, slash);
    if (component == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace morvalen::profile

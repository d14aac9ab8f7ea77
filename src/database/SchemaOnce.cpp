/*
 * Gives each path one once_flag, made under the mutex on first use; call_once then runs outside
 * the lock.
 */
#include "src/database/SchemaOnce.h"

namespace morvalen::platform::database {

void SchemaOnce::run(const std::string& path, const std::function<void()>& sync) {
  std::once_flag* flag = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto& slot = flags_[path];
    if (!slot) slot = std::make_unique<std::once_flag>();
    flag = slot.get();
  }
  std::call_once(*flag, sync);
}

}  // namespace morvalen::platform::database

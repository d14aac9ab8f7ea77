#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace morvalen::platform::database {

// A process-wide registry of once-flags keyed by database path, so that the schema of each file is
// synchronised at most once per process. The map is guarded by its own mutex, held only while a
// path's flag is looked up or inserted; the work itself runs under the flag, so a second caller
// for the same path waits for the first and then does nothing.
class SchemaOnce {
public:
  // Runs `sync` when this is the first call for `path`. `sync` reports its own failures and must
  // not throw: a failed synchronisation still counts as done and is not retried.
  void run(const std::string& path, const std::function<void()>& sync);

private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<std::once_flag>> flags_;
};

}  // namespace morvalen::platform::database

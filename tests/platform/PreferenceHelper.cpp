// A second process for the preference file tests, run with the test's HOME and XDG_DATA_HOME.
//   hold <preference file> <ready file> <release file> <key>
//       locks the file, creates the ready file, waits for the release file, then stores `key`
//       by replacing the file (as this library does) before it lets the lock go.
//   set <application id> <key prefix> <count>
//       stores the keys prefix0 .. prefix<count-1> with their numbers, one call each.
//   crash <application id> <key> <size>
//       stores a string of `size` bytes under a file size limit that kills the process while
//       the file is being written.
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/PreferenceFile.h"
#include "platform/UserHolder.h"

using namespace morvalen;
using nlohmann::json;

namespace {

int hold(const std::string& path, const std::string& ready, const std::string& release, const std::string& key) {
  auto guard = platform::posix::lock_file(path, false);
  if (!guard || guard->get() < 0) return 2;
  std::ofstream(ready) << "ready";
  while (::access(release.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto content = platform::posix::read_pref(path, path.substr(0, path.rfind('/')), false);
  if (!content) return 3;
  (*content)[key] = true;
  return platform::posix::write_pref(path, json::to_msgpack(*content)) ? 4 : 0;
}

int set(const std::string& app_id, const std::string& prefix, int count) {
  platform::UserHolder user(app_id, "", 0);
  for (int index = 0; index < count; ++index) {
    if (Error error = user.set_defaults(index, prefix + std::to_string(index))) {
      std::fprintf(stderr, "%s\n", error.message().c_str());
      return 5;
    }
  }
  return 0;
}

int crash(const std::string& app_id, const std::string& key, std::size_t size) {
  platform::UserHolder user(app_id, "", 0);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const rlimit limit{static_cast<rlim_t>(size / 2), static_cast<rlim_t>(size / 2)};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Not answered: the size limit ends the process during the write.
  ignore_error(user.set_defaults(std::string(size, 'x'), key));
  return 6;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 6) return hold(argv[2], argv[3], argv[4], argv[5]);
  if (mode == "set" && argc == 5) return set(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "crash" && argc == 5) return crash(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
  std::fprintf(stderr, "usage: hold PATH READY RELEASE KEY | set APP PREFIX COUNT | crash APP KEY SIZE\n");
  return 1;
}

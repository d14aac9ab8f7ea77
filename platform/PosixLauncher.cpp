/*
 * Implements the launcher over a Task kept in a shared LauncherHolder. set_url checks the bundle
 * and sets the executable, set_arguments adds to the holder's list and hands the whole list to the
 * task, set_on_exit stores the callback and installs it as the task's termination handler, and
 * open launches the task.
 */
#include "platform/PosixLauncher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileUtils.h"

namespace morvalen::platform::posix {

namespace impl {

LauncherHolder::~LauncherHolder() {
  // The handler is cleared before on_exit is reset, so the task is no longer pointing at the
  // callback when it is destroyed.
  task.set_termination_handler({});
  on_exit = nullptr;
}

}  // namespace impl

namespace {

// ".../Name.app" gives ".../Name.app/Contents/MacOS/Name".
std::string bundle_executable(std::string bundle) {
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  // Trailing slashes are stripped first, so "/a/Name.app/" gives
  // "/a/Name.app/Contents/MacOS/Name"; the size > 1 guard keeps a lone "/".
  return bundle + "/Contents/MacOS/" + file::deleting_extension(file::last_component(bundle));
}

}  // namespace

Launcher::Launcher() : holder_(std::make_shared<impl::LauncherHolder>()) {}

Launcher::~Launcher() = default;

Error Launcher::set_url(const std::string& path) {
  // The path is recorded before the checks, so bundle_url holds it even when set_url fails.
  holder_->bundle_url = path;
  if (::access(path.c_str(), R_OK) != 0) return {CommonError::not_found};

  const std::string executable = bundle_executable(path);
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0) {
    return {CommonError::not_found, executable + ": " + std::strerror(errno)};
  }
  holder_->task.set_executable(executable);
  return {CommonError::ok};
}

void Launcher::set_arguments(const std::vector<std::string>& arguments) {
  holder_->arguments.insert(holder_->arguments.end(), arguments.begin(), arguments.end());
  // The whole list so far is handed to the task each time, not just the new arguments.
  holder_->task.set_arguments(holder_->arguments);
}

Error Launcher::open(bool wait) {
  const auto failure = holder_->task.launch();
  if (wait) holder_->task.wait_until_exit();
  // launch returns an optional message, and a message present means the start failed.
  if (failure) return {CommonError::unsupported_format, *failure};
  return {CommonError::ok};
}

void Launcher::set_on_exit(ExitCallback callback) {
  holder_->on_exit.swap(callback);
  // After the swap the holder owns the new callback, and the previous one is destroyed when the
  // parameter goes out of scope.
  holder_->task.set_termination_handler(holder_->on_exit);
}

int Launcher::get_pid() { return holder_->task.process_identifier(); }

// Signal 0 sends nothing; kill only checks that the process exists and that this one may signal
// it.
bool Launcher::get_status(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

}  // namespace morvalen::platform::posix

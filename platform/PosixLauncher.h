#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/LauncherProtocol.h"
#include "platform/Task.h"

namespace morvalen::platform::posix {

namespace impl {

struct LauncherHolder {
  LauncherHolder() = default;
  // The task's termination handler goes first, then the callback, so that a late exit never
  // calls a destroyed callback.
  ~LauncherHolder();
  LauncherHolder(const LauncherHolder&) = delete;
  LauncherHolder& operator=(const LauncherHolder&) = delete;

  Task task;
  std::vector<std::string> arguments;
  std::string bundle_url;  // the last path given to set_url
  LauncherProtocol::ExitCallback on_exit;
};

}  // namespace impl

// The launcher over a Task. Used by one thread at a time; the exit callback runs on the task's
// reaper thread. The plug-in uses it through platform::Launcher (Launcher.h).
class Launcher : public LauncherProtocol {
public:
  Launcher();
  ~Launcher() override;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // 502 with an empty message when the path cannot be read; 502 with the reason when the bundle
  // has no executable. The previously selected executable stays in both cases.
  Error set_url(const std::string& path) override;
  void set_arguments(const std::vector<std::string>& arguments) override;
  // 300 with the reason when the application cannot be started. With `wait`, returns after the
  // application has exited and the exit callback has returned.
  Error open(bool wait) override;
  void set_on_exit(ExitCallback callback) override;
  // The process id of the started application; 0 before it is started.
  int get_pid() override;

  // True when `pid` is positive and names a process that this one may signal.
  static bool get_status(int pid);

private:
  std::shared_ptr<impl::LauncherHolder> holder_;
};

}  // namespace morvalen::platform::posix

#pragma once

#include <memory>

#include "platform/LauncherProtocol.h"

namespace morvalen::platform {

namespace impl {
class Launcher;
}

// Starts an auxiliary application: set_url with the bundle ".../Name.app" (its executable is
// Contents/MacOS/Name), set_arguments, optionally set_on_exit, then open. Build a new launcher
// for each run. Destroying it while the application runs neither stops nor waits for it; the
// application is still reaped and the exit callback is not called any more. The work is done by
// posix::Launcher (PosixLauncher.h), the implementation on this system.
class Launcher final : public LauncherProtocol {
public:
  Launcher();
  ~Launcher() override;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  Error set_url(const std::string& path) override;
  void set_arguments(const std::vector<std::string>& arguments) override;
  Error open(bool wait) override;
  void set_on_exit(ExitCallback callback) override;
  int get_pid() override;

  // True when `pid` is positive and names a process that this one may signal.
  static bool get_status(int pid);

private:
  std::unique_ptr<impl::Launcher> impl_;
};

}  // namespace morvalen::platform

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Error.h"

namespace morvalen::platform {

// Starts one auxiliary application from its bundle with command-line arguments.
class LauncherProtocol {
public:
  // Called with the process id and the exit status after the application has exited.
  using ExitCallback = std::function<void(int pid, int status)>;

  // Selects the application bundle ".../Name.app", whose executable is Contents/MacOS/Name.
  virtual Error set_url(const std::string& path) = 0;
  // Appends to the arguments given so far.
  virtual void set_arguments(const std::vector<std::string>& arguments) = 0;
  // Starts the application; with `wait`, returns after it has exited.
  virtual Error open(bool wait) = 0;
  // Replaces the exit callback; an empty callback removes it.
  virtual void set_on_exit(ExitCallback callback) = 0;
  virtual int get_pid() = 0;
  virtual ~LauncherProtocol() = default;
};

}  // namespace morvalen::platform

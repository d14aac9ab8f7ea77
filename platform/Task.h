#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvalen::platform::posix {

// A child process started from an executable file with an argument list, without a shell. The
// child gets the parent's environment, working folder and standard streams, no other open file,
// default signal handling and an empty signal mask.
//
// Every launched child has its own reaper thread, which waits for the child's exit, records it
// and then runs the termination handler. The reaper shares the task's state, so a child whose
// task is destroyed while it runs is still reaped.
class Task {
public:
  using TerminationHandler = std::function<void(int pid, int status)>;

  Task();
  // Removes the termination handler (see set_termination_handler); a running child is neither
  // waited for nor stopped.
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  void set_executable(std::string path) { executable_ = std::move(path); }
  const std::string& executable() const { return executable_; }
  void set_arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

  // Starts the child. A task starts at most once. The description of the failure when the
  // child cannot be started (no executable, a file that cannot be executed, a second launch).
  std::optional<std::string> launch();

  // Returns once the child has exited and its termination handler has returned; at once when
  // nothing was launched. Called from inside the handler, it does not wait for the handler.
  void wait_until_exit();

  // The child's process id; 0 before a successful launch.
  int process_identifier() const;
  // The exit code of a child that exited, the signal number of one that a signal ended.
  int termination_status() const;
  bool is_running() const;

  // Replaces the handler that the reaper runs on its own thread, with the child's process id
  // and termination status, after the child has exited. A handler installed after that has
  // happened is not run. When the reaper is running the previous handler, this waits for it to
  // return (unless called from that handler), so a removed handler never runs afterwards.
  void set_termination_handler(TerminationHandler handler);

private:
  struct State;
  static void reap(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::string executable_;
  std::vector<std::string> arguments_;
};

}  // namespace morvalen::platform::posix

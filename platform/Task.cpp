/*
 * Starts a child process with posix_spawn and follows it on a detached reaper thread that shares a
 * reference-counted State with the Task. launch() starts the reaper, then spawns the child and
 * publishes either the pid or the failure under the state's mutex. The reaper waits on the
 * condition variable for that, blocks in waitpid, records the status and runs the termination
 * handler with the mutex released. The accessors read, and wait_until_exit waits on, the same
 * state under its mutex. set_termination_handler waits out a running handler, so a removed handler
 * never runs later.
 */
#include "platform/Task.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

// The parent's environment, handed unchanged to every child.
extern char** environ;

namespace morvalen::platform::posix {

// Shared by the Task and its reaper thread. Every field is read and written under mutex, and
// changed is notified at each step: launch or abandonment, exit, and finish.
struct Task::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool launched = false;
  bool abandoned = false;  // the launch failed: the reaper has nothing to wait for
  bool exited = false;
  bool finished = false;  // exited, and the handler (if any) has returned
  int pid = 0;
  int status = 0;
  TerminationHandler handler;
  bool handler_running = false;
  // Set only once the child has exited. Comparing it with the calling thread tells a call made
  // from inside the handler.
  std::thread::id reaper;
};

namespace {

// Folds a waitpid status into one number: the exit code for a normal exit, the signal number for a
// signal, else the raw value. For example, exit(3) gives 3 and SIGKILL gives 9.
int termination_status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return WTERMSIG(raw);
  return raw;
}

// The spawn settings of every child: files other than the standard streams are closed, signal
// dispositions are reset and the signal mask is cleared.
class SpawnSettings {
public:
  // The empty mask and the default dispositions reach the child only because both matching flags
  // are set on the attributes below.
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    ::posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&attributes_, &signals);
    sigfillset(&signals);
    ::posix_spawnattr_setsigdefault(&attributes_, &signals);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

Task::Task() : state_(std::make_shared<State>()) {}

// Clearing the handler waits for one that is running, so no handler runs after the Task is gone,
// while the reaper keeps the state alive.
Task::~Task() { set_termination_handler({}); }

// The whole launch holds the state mutex, so a reaper that starts early blocks until launched or
// abandoned is set here. A missing executable leaves both flags clear, so launch can be called
// again.
std::optional<std::string> Task::launch() {
  std::unique_lock lock(state_->mutex);
  if (state_->launched || state_->abandoned) return "The task has already been launched";
  if (executable_.empty()) return "The task has no executable";

  // The reaper starts first, so that no child can exist without one.
  try {
    // The thread holds its own shared_ptr to the state, so the state outlives the Task for as long
    // as the reaper needs it.
    std::thread([state = state_] { reap(state); }).detach();
  } catch (const std::system_error& error) {
    // Marks the task as abandoned so that later launches fail. No thread exists yet, so nothing
    // needs to be notified.
    state_->abandoned = true;
    return std::string("The task could not start its reaper: ") + error.what();
  }

  // argv points into executable_ and arguments_, with the path as argv[0], so those strings must
  // stay unchanged until posix_spawn returns.
  std::vector<char*> argv;
  argv.push_back(executable_.data());
  for (std::string& argument : arguments_) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const SpawnSettings settings;
  pid_t pid = 0;
  const int error =
      ::posix_spawn(&pid, executable_.c_str(), settings.actions(), settings.attributes(), argv.data(), environ);
  // The reaper is woken with abandoned set and returns without waiting for anything.
  if (error != 0) {
    state_->abandoned = true;
    state_->changed.notify_all();
    return executable_ + ": " + std::strerror(error);
  }
  state_->launched = true;
  state_->pid = pid;
  state_->changed.notify_all();
  return std::nullopt;
}

void Task::reap(const std::shared_ptr<State>& state) {
  int pid = 0;
  {
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->launched || state->abandoned; });
    if (state->abandoned) return;
    pid = state->pid;
  }

  int raw = 0;
  pid_t result;
  // Retried when a signal interrupts the wait.
  do {
    result = ::waitpid(pid, &raw, 0);
  } while (result < 0 && errno == EINTR);
  // Without a status (the child was reaped elsewhere) the exit is still recorded, as -1.
  const int status = result < 0 ? -1 : termination_status_of(raw);

  std::unique_lock lock(state->mutex);
  state->exited = true;
  state->status = status;
  state->reaper = std::this_thread::get_id();
  state->changed.notify_all();
  // The handler is copied and run without the lock, so it may call the task's methods.
  // handler_running makes other threads in set_termination_handler wait, and clearing the copy
  // before relocking destroys its captures outside the lock.
  if (state->handler) {
    TerminationHandler handler = state->handler;
    state->handler_running = true;
    lock.unlock();
    handler(pid, status);
    handler = nullptr;
    lock.lock();
    state->handler_running = false;
  }
  // Set even when there is no handler, which releases wait_until_exit.
  state->finished = true;
  state->changed.notify_all();
}

// Returns at once after a failed launch, and on the reaper thread, where waiting for finished
// would never end.
void Task::wait_until_exit() {
  std::unique_lock lock(state_->mutex);
  if (!state_->launched) return;
  if (std::this_thread::get_id() == state_->reaper) return;
  state_->changed.wait(lock, [&] { return state_->finished; });
}

int Task::process_identifier() const {
  std::lock_guard lock(state_->mutex);
  return state_->pid;
}

int Task::termination_status() const {
  std::lock_guard lock(state_->mutex);
  return state_->status;
}

bool Task::is_running() const {
  std::lock_guard lock(state_->mutex);
  return state_->launched && !state_->exited;
}

void Task::set_termination_handler(TerminationHandler handler) {
  std::unique_lock lock(state_->mutex);
  // From inside the handler handler_running cannot clear, so the reaper thread skips this wait.
  if (std::this_thread::get_id() != state_->reaper) {
    state_->changed.wait(lock, [&] { return !state_->handler_running; });
  }
  // The old handler moves into the parameter and is destroyed when the function returns.
  state_->handler.swap(handler);
  lock.unlock();
  // The previous handler is destroyed here, outside the lock.
}

}  // namespace morvalen::platform::posix

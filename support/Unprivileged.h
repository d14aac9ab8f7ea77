#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace morvalen::test {

// The user and group "nobody": permissions bind it wherever the tests run.
inline constexpr uid_t unprivileged_id = 65534;

// Gives up the superuser's rights for those of user and group `id`, supplementary groups
// included; safe between fork and exec.
inline bool become_user(uid_t id) noexcept {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(id, id, id) == 0 && ::setresuid(id, id, id) == 0;
}

// Runs `check` in a forked child and gives its result (0 to 124), 125 when the child could not
// give up the superuser's rights, or -1 when it died. A child of the superuser first becomes
// "nobody", so that file permissions bind it as they bind any user; other users keep their own
// identity. `check` must not touch the test framework: it answers through its result only.
template <typename Check>
int run_unprivileged(const Check& check) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && !become_user(unprivileged_id)) ::_exit(125);
    ::_exit(check());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace morvalen::test

/*
 * Reads the current user's login, full name and home folder from the password database and the
 * environment, and derives the per-user data folder from them. Entries are fetched with the
 * reentrant getpwuid_r into a buffer that grows. Each result is a plain string, empty when nothing
 * is found.
 */
#include "platform/UserInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace morvalen::platform::posix {

namespace {

struct PasswordEntry {
  std::string login;
  std::string comment;
  std::string home;
};

// Starts from the system's suggested size, or 1024 bytes, and doubles on ERANGE while below 1 MiB,
// for example 1024, 2048, 4096. Beyond that limit the lookup gives nullopt. The strings are copied
// out because the entry's pointers point into the buffer.
std::optional<PasswordEntry> current_password_entry() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return PasswordEntry{entry.pw_name ? entry.pw_name : "", entry.pw_gecos ? entry.pw_gecos : "",
                         entry.pw_dir ? entry.pw_dir : ""};
  }
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Trailing slashes are dropped so that joined paths have one "/". A home of "/" becomes empty,
// which yields "/.local/share".
std::string home_dir() {
  std::string home = environment("HOME");
  if (home.empty()) {
    if (auto entry = current_password_entry()) home = entry->home;
  }
  while (!home.empty() && home.back() == '/') home.pop_back();
  return home;
}

}  // namespace

std::string application_support_dir() {
  std::string data_home = environment("XDG_DATA_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (!data_home.empty() && data_home.front() == '/') {
    while (!data_home.empty() && data_home.back() == '/') data_home.pop_back();
    return data_home;
  }
  return home_dir() + "/.local/share";
}

std::string user_login_name() {
  const auto entry = current_password_entry();
  return entry ? entry->login : std::string{};
}

std::string user_full_name() {
  const auto entry = current_password_entry();
  if (!entry) return {};
  // The first comma-separated field: "Name,Room,," gives "Name". A comment without commas is taken
  // whole.
  std::string full_name = entry->comment.substr(0, entry->comment.find(','));
  return full_name.empty() ? entry->login : full_name;
}

}  // namespace morvalen::platform::posix

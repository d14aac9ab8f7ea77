#pragma once

#include <string>

// The current user's identity and data folder, as the user library reads them.
namespace morvalen::platform::posix {

// The per-user data folder that plays the role of Application Support: $XDG_DATA_HOME when it
// is an absolute path, else the home folder followed by "/.local/share". The home folder is
// $HOME, else the password database's entry of the current user. Nothing is created.
std::string application_support_dir();

// The login name of the current user; empty when the password database has no entry.
std::string user_login_name();

// The full name of the current user: the first field of the password entry's comment, else the
// login name.
std::string user_full_name();

}  // namespace morvalen::platform::posix

#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace morvalen::test {

// Points HOME and XDG_DATA_HOME into a fresh temporary folder for the life of the object, and
// puts the previous values back afterwards. Both folders exist, as on a user's account; nothing
// is inside them.
class TempHome {
public:
  TempHome() : saved_home_(get("HOME")), saved_data_home_(get("XDG_DATA_HOME")) {
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_home().c_str(), 1);
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(data_home());
  }
  ~TempHome() {
    put("HOME", saved_home_);
    put("XDG_DATA_HOME", saved_data_home_);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  std::string home() const { return dir_ / "home"; }
  std::string data_home() const { return dir_ / "data"; }
  const TempDir& dir() const { return dir_; }

private:
  static std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

  TempDir dir_;
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_data_home_;
};

}  // namespace morvalen::test

#pragma once

#include <optional>
#include <string>

namespace morvalen::posix {

// A bundle folder with the macOS layout: Contents/MacOS holds executables and auxiliary
// executables, Contents/Resources the resources.
class Bundle {
public:
  explicit Bundle(std::string root) : root_(std::move(root)) {}

  const std::string& bundle_path() const { return root_; }
  // Contents/Resources/<name>.<type> when that file exists.
  std::optional<std::string> path_for_resource(const std::string& name, const std::string& type) const;
  // Contents/MacOS/<name> when it exists.
  std::optional<std::string> path_for_auxiliary_executable(const std::string& name) const;

private:
  std::string root_;
};

// Sets the folder of the bundle that holds the plug-in; an empty path clears it.
void set_plugin_bundle_path(const std::string& path);

// The bundle that holds the plug-in: the folder set at start-up, else the bundle whose
// Contents/MacOS folder holds the running executable; none when neither exists.
std::optional<Bundle> plugin_bundle();

}  // namespace morvalen::posix

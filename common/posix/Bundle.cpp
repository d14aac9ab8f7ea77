/*
 * Finds files inside a bundle folder laid out as on macOS, and finds the plug-in's bundle. That
 * bundle is the path set at start-up, guarded by a mutex, or else the bundle around the running
 * executable, found through /proc/self/exe.
 */
#include "common/posix/Bundle.h"

#include <filesystem>
#include <mutex>

namespace morvalen::posix {

namespace fs = std::filesystem;

namespace {

// Guard and value of the path given to set_plugin_bundle_path; an empty string means none was set.
std::mutex g_bundle_mutex;
std::string g_bundle_path;

std::optional<std::string> existing(const fs::path& path) {
  std::error_code error;
  if (fs::exists(path, error)) return path.string();
  return std::nullopt;
}

// ".../X/Contents/MacOS/<executable>" gives ".../X".
std::optional<std::string> bundle_of_running_executable() {
  std::error_code error;
  // Any failure to read the link gives no bundle.
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  return contents.parent_path().string();
}

}  // namespace

std::optional<std::string> Bundle::path_for_resource(const std::string& name, const std::string& type) const {
  return existing(fs::path(root_) / "Contents" / "Resources" / (name + "." + type));
}

std::optional<std::string> Bundle::path_for_auxiliary_executable(const std::string& name) const {
  return existing(fs::path(root_) / "Contents" / "MacOS" / name);
}

void set_plugin_bundle_path(const std::string& path) {
  std::lock_guard lock(g_bundle_mutex);
  g_bundle_path = path;
}

std::optional<Bundle> plugin_bundle() {
  {
    std::lock_guard lock(g_bundle_mutex);
    if (!g_bundle_path.empty()) {
      std::error_code error;
      // A set path that is not a directory gives no bundle, without falling back to the
      // executable's bundle.
      if (fs::is_directory(g_bundle_path, error)) return Bundle(g_bundle_path);
      return std::nullopt;
    }
  }
  if (auto root = bundle_of_running_executable()) return Bundle(*root);
  return std::nullopt;
}

}  // namespace morvalen::posix

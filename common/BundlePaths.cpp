/*
 * Resolves paths inside the plug-in's own bundle. Each lookup fetches the bundle again and writes
 * to the system log when it is missing. Every failure returns an empty string, so callers test for
 * emptiness.
 */
#include "common/BundlePaths.h"

#include "common/posix/Bundle.h"
#include "common/posix/SystemLog.h"

namespace morvalen {

namespace {

std::optional<posix::Bundle> plugin_bundle_or_log() {
  auto bundle = posix::plugin_bundle();
  if (!bundle) posix::system_log("Could not init bundle instance");
  return bundle;
}

// A missing auxiliary executable gives an empty string without a log line of its own.
std::string get_app_path(const std::string& application) {
  const auto bundle = plugin_bundle_or_log();
  if (!bundle) return {};
  return bundle->path_for_auxiliary_executable(application).value_or(std::string{});
}

}  // namespace

namespace device {

std::string get_lib_path() {
  const auto bundle = plugin_bundle_or_log();
  if (!bundle) return {};
  auto path = bundle->path_for_resource("default_x86_64", "metallib");
  if (!path) {
    posix::system_log("Could not find path for default shader lib resource");
    return {};
  }
  return *path;
}

}  // namespace device

std::string get_installation_path() {
  const auto bundle = plugin_bundle_or_log();
  return bundle ? bundle->bundle_path() : std::string{};
}

namespace fxplug {

std::string get_fetcher_path() { return get_app_path("Stockhaul.app"); }
std::string get_cubewright_path() { return get_app_path("Cubewright.app"); }

}  // namespace fxplug

}  // namespace morvalen

// The auxiliary application actions of the plug-in class: the profile manager, the LUT baker,
// and the parameter reset that follows the profile manager.
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/BundlePaths.h"
#include "common/Log.h"
#include "common/posix/SystemLog.h"
#include "fxplug/plugin/MorvalenFxplugXPC.h"
#include "fxplug/plugin/PresetFile.h"
#include "platform/Launcher.h"

namespace morvalen::fxplug {

namespace {

// Folder that write_preset_file puts the state file in, before that file's path is passed to the
// launched application.
constexpr const char* preset_folder = "/tmp";

sdk::FxCustomParameterActionAPI_v4* custom_action_api(const sdk::APIManager* api_manager) {
  // A null manager gives null, so callers only need to test the result.
  return api_manager == nullptr ? nullptr : api_manager->api_for_protocol<sdk::FxCustomParameterActionAPI_v4>();
}

// Removes the preset file once, whichever of the exit callback and a failed start comes first,
// so that a later file of the same name is never removed.
class PresetFileRemoval {
public:
  explicit PresetFileRemoval(std::string path) : path_(std::move(path)) {}
  void operator()() {
    // exchange returns the previous flag, so only the first call sees false and unlinks; being
    // atomic keeps this true even if the two calls come from different threads.
    if (!removed_.exchange(true)) ::unlink(path_.c_str());
  }

private:
  std::string path_;
  std::atomic<bool> removed_{false};
};

}  // namespace

void MorvalenFxplugXPC::run_fetcher() {
  platform::Launcher launcher;
  const std::string path = get_fetcher_path();
  posix::system_log("stockhaul path: '%s'", path.c_str());
  ignore_error(launcher.set_url(path));
  // Without a suite, a default SuiteConfig supplies the container and the title.
  const SuiteConfig config = effects_ ? effects_->get_suite_conf() : SuiteConfig{};
  std::vector<std::string> arguments{"--container", config.container, "--title", config.title};
  // The option is added only when the suite turns print media off.
  if (!config.print_media) arguments.emplace_back("--disable-print-media");
  launcher.set_arguments(arguments);
  ignore_error(launcher.open(true));
  // Parameters are reset after open returns, whatever its result.
  reset_parameters();
}

void MorvalenFxplugXPC::run_cubewright() {
  if (!effects_) return;
  platform::Launcher launcher;
  const std::string application = get_cubewright_path();
  const auto user = effects_->get_user();
  // The current time in whole seconds goes to write_preset_file together with the app id.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  auto* action_api = custom_action_api(api_manager_);
  if (action_api == nullptr) return;

  PluginState state;
  // The state is read at the host's current time, and what store writes for the user becomes the
  // file's contents.
  read_state(state, action_api->current_time());
  std::ostringstream preset;
  ignore_error(state.store(preset, *user));
  const auto path = write_preset_file(preset_folder, user->get_app_id(), now, preset.str());
  // A failed write is logged and nothing is launched, so no file is left to remove.
  if (!path) {
    posix::system_log("%s", path.error().message().c_str());
    return;
  }
  // Shared, so that the exit callback and this function use the same object and its once-only
  // flag.
  const auto remove_preset = std::make_shared<PresetFileRemoval>(*path);

  ignore_error(launcher.set_url(application));
  const SuiteConfig config = effects_->get_suite_conf();
  launcher.set_arguments({"--container", config.container, "--title", config.title, "--gpu-lib-path",
                          device::get_lib_path(), "--installation-path", get_installation_path(),
                          "--profile-state-file", *path});
  // The lambda holds a shared copy, which keeps the removal object alive after this function
  // returns, until the callback runs.
  launcher.set_on_exit([remove_preset](int /*pid*/, int /*status*/) { (*remove_preset)(); });
  // Without a started application no exit callback runs: the file goes now.
  if (launcher.open(true)) (*remove_preset)();
}

void MorvalenFxplugXPC::reset_parameters() {
  auto* action_api = custom_action_api(api_manager_);
  if (action_api == nullptr) {
    posix::system_log("Could not retrieve custom parameter API");
    return;
  }
  // One time value serves both the reader and the writer, so each reset reads and writes at the
  // same instant.
  const sdk::CMTime time = action_api->current_time();
  ParamRetrievalAPI get(api_manager_, time);
  ParamSettingAPI set(api_manager_, time);
  if (!get.ok() || !set.ok()) {
    posix::system_log("Could not retrieve parameter API");
    return;
  }
  log::print("Reset params");
  if (effects_) {
    // Each effect resets its own parameters first; the registry then reloads the custom pop-up
    // states from the host so they match.
    for (const auto& effect : effects_->get_list()) effect->reset_params(get, set, custom_param_registry_);
  }
  log::print("Sync custom params state");
  custom_param_registry_.reload_params_state(get);
  log::print("Reset params done");
}

}  // namespace morvalen::fxplug

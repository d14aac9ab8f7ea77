/*
 * Implements the plug-in class the host calls. It builds the effect suite when given the API
 * manager, declares every effect's parameters, passes parameter changes to the effects, turns
 * parameter values into a serialised state for each frame, and renders from that state. Each host
 * entry point runs its work inside a guard that turns exceptions into host errors. The default
 * state made at init is the base that read_state and render copy before filling in, so init must
 * run first. The custom-parameter registry is shared by declaration, change handling, view
 * creation and the pop-up actions.
 */
#include "fxplug/plugin/MorvalenFxplugXPC.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/Log.h"
#include "common/OutOfMemory.h"
#include "common/ThreadNotStarted.h"
#include "common/posix/SystemLog.h"
#include "fxplug/params/DynamicParamAPI.h"
#include "fxplug/params/ParamCreationAPI.h"
#include "fxplug/params/ParamRetrievalAPI.h"
#include "fxplug/params/ParamSettingAPI.h"
#include "fxplug/params/PopUpButtonState.h"
#include "fxplug/plugin/RenderImages.h"
#include "gpu/MemoryException.h"

namespace morvalen::fxplug {

namespace {

using sdk::ErrorCode;

// Fixed ids of the optional Options group and its Check profiles button.
constexpr ParamID options_group_id = 1500;
constexpr ParamID check_profiles_id = 1501;

// Reports a failure to the host when it asked for one; always false.
bool fail(sdk::FxError* error, ErrorCode code, const char* description) {
  // A null error pointer means the host wants no details, so the false result alone reports the
  // failure.
  if (error != nullptr) *error = sdk::make_error(code, description);
  return false;
}

// The words of what the machine ran short of, when an exception tells of it: memory, or a thread
// that could not be started.
std::string_view shortage_told_by(const std::exception& failure) {
  // Memory is checked before threads, so an exception that matches both is reported as memory.
  if (texture::ran_out_of_memory(failure)) return memory_ran_short;
  if (tells_of_thread_not_started(failure)) return thread_not_started;
  // An empty view means no shortage, and guarded then adds no failure reason.
  return {};
}

// Runs `work` inside the guard of a host method: an exception is logged with `log_text` (its
// message, or `unknown_text` when it carries none) and reported as error 32 with `description`,
// and with the failure reason that the machine ran out of memory or could not start a thread
// when it says so.
template <class Work>
bool guarded(sdk::FxError* error, const char* log_text, const char* unknown_text, const char* description,
             Work&& work) {
  std::string_view shortage;
  try {
    // On success the work's own result is returned, and it may itself be false.
    return work();
  } catch (const std::exception& failure) {
    log::print(log_text, failure.what());
    shortage = shortage_told_by(failure);
  } catch (...) {
    log::print("%s", unknown_text);
  }
  // Reached only after an exception. The error gets ErrorCode::failed and the description, and the
  // shortage text is added as the localized failure reason only when the exception named one.
  fail(error, ErrorCode::failed, description);
  if (error != nullptr && !shortage.empty()) {
    error->user_info.insert_or_assign(std::string(sdk::NSLocalizedFailureReasonErrorKey), std::string(shortage));
  }
  return false;
}

}  // namespace

MorvalenFxplugXPC::MorvalenFxplugXPC() = default;

MorvalenFxplugXPC::~MorvalenFxplugXPC() = default;

bool MorvalenFxplugXPC::init_with_api_manager(const sdk::APIManager* api_manager) {
  // Stored before the suite is built, because the factory and every later host call read it.
  api_manager_ = api_manager;
  try {
    init_effect_suite();
    // The default state is made once here; read_state and render start each state from a copy of
    // it.
    if (effects_) default_state_ = effects_->make_default_state();
  } catch (const std::exception& failure) {
    posix::system_log("Could not create the effect suite: %s", failure.what());
    return false;
  } catch (...) {
    posix::system_log("Could not create the effect suite, unknown reason");
    return false;
  }
  // Cleared so that the next create_view_for_parameter_id syncs the custom pop-ups from the host
  // again.
  custom_param_views_synced_.clear();
  return true;
}

// No factory is returned here, so init_effect_suite leaves effects_ empty and every entry point
// takes its no-suite path.
std::unique_ptr<SuiteFactory> MorvalenFxplugXPC::make_suite_factory() const { return nullptr; }

void MorvalenFxplugXPC::init_effect_suite() {
  auto factory = make_suite_factory();
  if (!factory) return;
  // The factory gets the shared registry and two callbacks that capture this.
  effects_ = (*factory)(
      api_manager_, custom_param_registry_, [this] { run_fetcher(); }, [this] { run_cubewright(); });
}

bool MorvalenFxplugXPC::properties(sdk::PropertyDictionary& properties, sdk::FxError* /*error*/) const {
  properties = {
      {"ChangesOutputSize", sdk::PropertyNumber(false)},
      {"NeedsFullBuffer", sdk::PropertyNumber(true)},
      {"VariesWhenParamsAreStatic", sdk::PropertyNumber(true)},
      {"DesiredProcessingColorInfo", sdk::PropertyNumber(std::uint64_t{2})},
  };
  return true;
}

bool MorvalenFxplugXPC::add_parameters(sdk::FxError* error) {
  ParamCreationAPI api(api_manager_);
  // A missing creation API is reported before any effect is asked to add parameters.
  if (!api.ok()) return fail(error, ErrorCode::api_unavailable, "Unable to obtain an FxPlug API Object");
  return guarded(error, "Failed to add parameters: %s", "Failed to add parameters, unknown reason",
                 "Unable to add parameters", [&] {
                   if (!effects_) return true;
                   // Effects add their parameters in suite list order, and the Options group, when
                   // present, follows all of them.
                   for (const auto& effect : effects_->get_list()) effect->add_params(api);
                   if (effects_->get_suite_conf().check_profiles) {
                     api.start_param_subgroup("Options", options_group_id, 0);
                     api.add_push_button(
                         "Check profiles", check_profiles_id, [this] { run_fetcher(); }, 0);
                     api.end_param_subgroup();
                   }
                   return true;
                 });
}

bool MorvalenFxplugXPC::parameter_changed(ParamID id, sdk::CMTime time, sdk::FxError* error) {
  // All three protocols are checked before any effect runs, so no effect sees only some of them.
  ParamRetrievalAPI get(api_manager_, time);
  if (!get.ok()) {
    log::print("Unable to retrieve get_api for parameterChanged");
    return fail(error, ErrorCode::parameter_api_unavailable, "Unable to retrieve get API");
  }
  ParamSettingAPI set(api_manager_, time);
  if (!set.ok()) {
    log::print("Unable to retrieve set_api for parameterChanged");
    return fail(error, ErrorCode::parameter_api_unavailable, "Unable to retrieve set API");
  }
  DynamicParamAPI dynamic(api_manager_);
  if (!dynamic.ok()) {
    log::print("Unable to retrieve dyn_api for parameterChanged");
    return fail(error, ErrorCode::parameter_api_unavailable, "Unable to retrieve dynamic API");
  }
  return guarded(error, "Failed to process parameterChanged: %s", "Failed to process parameterChanged, unknown reason",
                 "Unable to process parameterChanged", [&] {
                   if (!effects_) return true;
                   for (const auto& effect : effects_->get_list()) {
                     // Every effect sees every change and ignores ids that are not its own;
                     // PresetEffect, for example, reacts only to its Profile pop-up.
                     effect->param_changed(id, get, set, dynamic, custom_param_registry_);
                   }
                   return true;
                 });
}

bool MorvalenFxplugXPC::plugin_state(sdk::DataRef& out, sdk::CMTime time, int /*quality*/, sdk::FxError* error) {
  return guarded(error, "Failed to get plugin state: %s", "Failed to get plugin state, unknown reason",
                 "Unable to get plugin state", [&] {
                   PluginState state;
                   // read_state returns false only when the retrieval API is missing, so that is
                   // the reason reported.
                   if (!read_state(state, time)) {
                     return fail(error, ErrorCode::parameter_api_unavailable,
                                 "Unable to retrieve FxParameterRetrievalAPI_v6");
                   }
                   // The serialised buffer is the plugin state the host later passes to
                   // render_destination_image.
                   return state.write_to_buffer(out);
                 });
}

bool MorvalenFxplugXPC::read_state(PluginState& state, sdk::CMTime time) {
  ParamRetrievalAPI get(api_manager_, time);
  if (!get.ok()) return false;
  // Only the State base is overwritten from the defaults; the members PluginState adds keep their
  // constructed values.
  static_cast<State&>(state) = default_state_;
  if (effects_) {
    // Effects write their records in list order, so a later effect can overwrite a field an
    // earlier one set.
    for (const auto& effect : effects_->get_list()) effect->update_plugin_state(get, state);
  }
  // The master flag is set on after the effects have run, so no effect can turn it off.
  state.enabled = true;
  // The processor runs only when gate weave or film undula is on; otherwise the state stays as the
  // effects left it.
  if (state.gate_weave.enabled || state.film_undula.enabled) state_processor_.process(state);
  return true;
}

bool MorvalenFxplugXPC::destination_image_rect(sdk::FxRect& rect, const std::vector<sdk::FxImageTile>& sources,
                                               const sdk::FxImageTile& /*destination*/,
                                               const sdk::DataRef& /*plugin_state*/, sdk::CMTime /*time*/,
                                               sdk::FxError* /*error*/) const {
  if (sources.empty()) {
    posix::system_log("No inputImages list");
    return false;
  }
  // The output takes the first source's pixel bounds, which agrees with ChangesOutputSize being
  // false.
  rect = sources.front().image_pixel_bounds();
  return true;
}

bool MorvalenFxplugXPC::source_tile_rect(sdk::FxRect& source_tile, std::size_t /*source_index*/,
                                         const std::vector<sdk::FxImageTile>& /*sources*/, sdk::FxRect destination_tile,
                                         const sdk::FxImageTile& /*destination*/, const sdk::DataRef& /*plugin_state*/,
                                         sdk::CMTime /*time*/, sdk::FxError* /*error*/) const {
  // Each destination tile needs exactly the same region of the source.
  source_tile = destination_tile;
  return true;
}

bool MorvalenFxplugXPC::render_destination_image(const sdk::FxImageTile& destination,
                                                 const std::vector<sdk::FxImageTile>& sources,
                                                 const sdk::DataRef& plugin_state, sdk::CMTime /*time*/,
                                                 sdk::FxError* error) {
  const void* surface = sources.empty() ? nullptr : sources.front().io_surface();
  // A missing state or a missing surface fails before the images are checked.
  if (!plugin_state || surface == nullptr || destination.io_surface() == nullptr) {
    log::print("Invalid plugin state at renderDestinationImage, pluginStateBuf: %p, surface: %p, destSurface: %p",
               static_cast<const void*>(plugin_state.get()), surface, destination.io_surface());
    return fail(error, ErrorCode::invalid_plugin_state, "Invalid plugin state received from host");
  }
  // find_image_problem returns text only when the images cannot be used, and that text becomes the
  // error description.
  if (const auto problem = find_image_problem(sources.front(), destination)) {
    log::print("Unusable images at renderDestinationImage: %s", problem->c_str());
    return fail(error, ErrorCode::invalid_plugin_state, problem->c_str());
  }
  return guarded(error, "Failed to render image: %s", "Failed to render image, unknown reason",
                 "Unable to render image", [&] {
                   render(destination, sources.front(), plugin_state);
                   return true;
                 });
}

void MorvalenFxplugXPC::render(const sdk::FxImageTile& destination, const sdk::FxImageTile& source,
                               const sdk::DataRef& plugin_state) {
  // Thrown so that guarded reports it as a render failure.
  if (!effects_) throw std::runtime_error("the plug-in has no effect suite");
  PluginState state;
  static_cast<State&>(state) = default_state_;
  // The defaults are copied first, and the buffer the host passed is then read over them.
  state.read_from_buffer(plugin_state.get());
  effects_->apply_include_mask(state);
  render_film(state, source, destination, command_queue_wait_);
}

std::optional<std::set<const sdk::CodingClass*>> MorvalenFxplugXPC::classes_for_custom_parameter_id(ParamID id) const {
  // Only registered custom parameters get a decoding class; any other id gets none.
  if (!custom_param_registry_.contains(id)) return std::nullopt;
  return std::set<const sdk::CodingClass*>{&PopUpButtonState::coding_class()};
}

std::shared_ptr<PopUpButton> MorvalenFxplugXPC::create_view_for_parameter_id(ParamID id) {
  // test_and_set returns the previous flag, so only the first view request after init syncs; later
  // requests go straight to view creation.
  if (!custom_param_views_synced_.test_and_set()) {
    log::print("Sync custom params state");
    auto* action_api =
        api_manager_ == nullptr ? nullptr : api_manager_->api_for_protocol<sdk::FxCustomParameterActionAPI_v4>();
    if (action_api == nullptr) {
      log::print("Could not retrieve customAPI at custom view creation");
      return nullptr;
    }
    // The reads are bracketed by start_action and end_action, and each exit after this point calls
    // end_action first.
    action_api->start_action(this);
    ParamRetrievalAPI get(api_manager_, action_api->current_time());
    if (!get.ok()) {
      action_api->end_action(this);
      return nullptr;
    }
    if (effects_) {
      // Effects reload their own state first, and then the registry reads the custom pop-up
      // indices.
      for (const auto& effect : effects_->get_list()) effect->reload_params_state(get, custom_param_registry_);
    }
    custom_param_registry_.reload_params_state(get);
    action_api->end_action(this);
  }
  log::print("Create view for param %d", static_cast<int>(id));
  // Picking an item in the created view calls popup_action with that view.
  return custom_param_registry_.create_view_for_param(api_manager_, id,
                                                      [this](PopUpButton& sender) { popup_action(sender); });
}

void MorvalenFxplugXPC::popup_action(PopUpButton& sender) {
  const ParamID id = sender.param();
  auto* action_api =
      api_manager_ == nullptr ? nullptr : api_manager_->api_for_protocol<sdk::FxCustomParameterActionAPI_v4>();
  if (action_api == nullptr) {
    log::print("Could not retrieve customParameterActionAPI at popupAction");
    return;
  }
  // The index write below is bracketed by start_action and end_action.
  action_api->start_action(this);
  log::print("startAction succeeded");
  ParamSettingAPI set(api_manager_, action_api->current_time());
  const int index = sender.index_of_selected_item();
  auto state = custom_param_registry_.get_state(id);
  // The registry's copy is updated before the host write, so both end up holding the picked index.
  state.index = index;
  custom_param_registry_.set_state(id, state);
  set.set_custom_index_value(index, id);
  action_api->end_action(this);
  log::print("endAction succeeded");
}

}  // namespace morvalen::fxplug

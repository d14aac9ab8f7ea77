#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fxplug/params/ParamID.h"
#include "fxplug/popup/PopUpButton.h"
#include "fxplug/sdk/ApiManager.h"

namespace morvalen::fxplug {

class ParamRetrievalAPI;

// The custom pop-up parameters of one plug-in instance: for each, its entries, selected index
// and enabled flag, and the view shown for it, kept in step with that state. Any thread may call
// it; every change to a shown view is posted to the main queue, where the views live.
//
// The host owns the views and may keep one after this registry is gone. A view's unregister
// callback therefore holds only a weak reference to the registry's maps and does nothing once
// they are gone; work posted for a view holds it weakly as well and is dropped when the host
// has let the view go before the work runs.
class PopUpButtonRegistry {
public:
  struct ParamState {
    std::vector<std::string> entries;
    std::int32_t index = 0;
    bool enabled = true;

    friend bool operator==(const ParamState&, const ParamState&) = default;
  };

  PopUpButtonRegistry();
  ~PopUpButtonRegistry();
  PopUpButtonRegistry(const PopUpButtonRegistry&) = delete;
  PopUpButtonRegistry& operator=(const PopUpButtonRegistry&) = delete;

  // Registers `id` with these entries, index 0 and enabled, unless it has a state already.
  // Always true.
  bool reg_popup_view(const sdk::APIManager* api_manager, ParamID id, const std::vector<std::string>& entries);
  // A new view for `id` showing its state, whose picks send `action`; it replaces the view held
  // for `id` before. Null when the view cannot be made. The caller owns the view.
  std::shared_ptr<PopUpButton> create_view_for_param(const sdk::APIManager* api_manager, ParamID id,
                                                     PopUpButton::Action action);
  // Forgets the view of `id` only when it is `view`.
  void remove_custom_view(ParamID id, const PopUpButton* view);
  void add_custom_view(ParamID id, const std::shared_ptr<PopUpButton>& view);
  // The view shown for `id`, or null.
  std::shared_ptr<PopUpButton> get_param(ParamID id) const;
  // The state of `id`; no entries, index 0 and enabled for an id never registered.
  ParamState get_state(ParamID id) const;
  void set_state(ParamID id, const ParamState& state);
  bool contains(ParamID id) const;
  // Takes every registered parameter's index from the host, and selects it in its view.
  void reload_params_state(ParamRetrievalAPI& api);
  void update_param_entries(ParamID id, const std::vector<std::string>& entries);
  void update_param_index(ParamID id, int index);
  void set_enabled(ParamID id, bool enabled);
  void enable(ParamID id) { set_enabled(id, true); }
  void disable(ParamID id) { set_enabled(id, false); }

private:
  // The view shown for a parameter: held weakly, with its address to recognise it by while it
  // is being destroyed.
  struct ShownView {
    std::weak_ptr<PopUpButton> view;
    const PopUpButton* identity = nullptr;
  };

  struct Maps {
    mutable std::recursive_mutex lock_;
    std::unordered_map<ParamID, ShownView> custom_params_;
    std::unordered_map<ParamID, ParamState> custom_params_state_;
  };

  static void remove_view(Maps& maps, ParamID id, const PopUpButton* view);

  std::shared_ptr<Maps> maps_;
};

}  // namespace morvalen::fxplug

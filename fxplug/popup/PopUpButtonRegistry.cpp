/*
 * Keeps, for each custom pop-up parameter, its entries, selected index and enabled flag, plus a
 * weak reference to the view now shown for it. Both maps live in one shared Maps object guarded by
 * a single lock. Views hold only a weak pointer to Maps, so a view that outlives the registry
 * unregisters as a no-op. State changes are stored at once under the lock, so a view created later
 * starts from the latest state. Changes for a shown view are posted to the main queue and apply
 * only if that view still exists then.
 */
#include "fxplug/popup/PopUpButtonRegistry.h"

#include <utility>

#include "common/Log.h"
#include "fxplug/params/ParamRetrievalAPI.h"
#include "fxplug/sdk/MainQueue.h"

namespace morvalen::fxplug {

namespace {

// Posts `change` for `view` to the main queue; it runs only if the view still exists then.
template <class Change>
void post_to_view(const std::shared_ptr<PopUpButton>& view, Change change) {
  sdk::main_queue().post([weak = std::weak_ptr<PopUpButton>(view), change = std::move(change)] {
    // The closure holds the view weakly, so a queued change neither keeps a closed view alive nor
    // touches it after it is gone.
    if (const auto shown = weak.lock()) change(*shown);
  });
}

}  // namespace

PopUpButtonRegistry::PopUpButtonRegistry() : maps_(std::make_shared<Maps>()) {
  // With a load factor of 1.0, the tables grow once the entries outnumber the buckets.
  maps_->custom_params_.max_load_factor(1.0f);
  maps_->custom_params_state_.max_load_factor(1.0f);
  log::print("Creating registry");
}

PopUpButtonRegistry::~PopUpButtonRegistry() { log::print("Destroying registry"); }

bool PopUpButtonRegistry::reg_popup_view(const sdk::APIManager* /*api_manager*/, ParamID id,
                                         const std::vector<std::string>& entries) {
  const std::lock_guard lock(maps_->lock_);
  // try_emplace leaves an earlier registration as it is, so registering an id again does not reset
  // its entries or index; new parameters start at index 0, enabled.
  maps_->custom_params_state_.try_emplace(id, ParamState{entries, 0, true});
  return true;
}

std::shared_ptr<PopUpButton> PopUpButtonRegistry::create_view_for_param(const sdk::APIManager* api_manager, ParamID id,
                                                                        PopUpButton::Action action) {
  auto view = PopUpButton::init_with_frame({0.0, 0.0, 100.0, 100.0}, id, api_manager);
  if (view) {
    // The raw pointer serves as identity: the callback erases the map entry only while it still
    // belongs to this view, so a newer view for the same id stays registered.
    view->set_unreg_block([weak = std::weak_ptr<Maps>(maps_), id, identity = view.get()] {
      if (const auto maps = weak.lock()) remove_view(*maps, id, identity);
    });
    // get_state takes the lock itself, so it is called before this method takes the lock below.
    const ParamState state = get_state(id);
    view->set_action([action = std::move(action)](sdk::PopUpButtonView& sender) {
      if (action) action(static_cast<PopUpButton&>(sender));
    });
    if (!state.entries.empty()) view->add_items_with_titles(state.entries);
    view->select_item_at_index(state.index);
    view->set_enabled(state.enabled);
  }
  const std::lock_guard lock(maps_->lock_);
  // A null view is recorded too and replaces any earlier view for the id; get_param then yields
  // null for it.
  maps_->custom_params_.insert_or_assign(id, ShownView{view, view.get()});
  return view;
}

void PopUpButtonRegistry::remove_view(Maps& maps, ParamID id, const PopUpButton* view) {
  log::print("remove view for param: %d, view: %p", static_cast<int>(id), static_cast<const void*>(view));
  const std::lock_guard lock(maps.lock_);
  const auto found = maps.custom_params_.find(id);
  // An entry that a newer view has since replaced is left in place.
  if (found != maps.custom_params_.end() && found->second.identity == view) maps.custom_params_.erase(found);
}

void PopUpButtonRegistry::remove_custom_view(ParamID id, const PopUpButton* view) { remove_view(*maps_, id, view); }

void PopUpButtonRegistry::add_custom_view(ParamID id, const std::shared_ptr<PopUpButton>& view) {
  const std::lock_guard lock(maps_->lock_);
  maps_->custom_params_.insert_or_assign(id, ShownView{view, view.get()});
}

std::shared_ptr<PopUpButton> PopUpButtonRegistry::get_param(ParamID id) const {
  const std::lock_guard lock(maps_->lock_);
  const auto found = maps_->custom_params_.find(id);
  return found == maps_->custom_params_.end() ? nullptr : found->second.view.lock();
}

PopUpButtonRegistry::ParamState PopUpButtonRegistry::get_state(ParamID id) const {
  const std::lock_guard lock(maps_->lock_);
  const auto found = maps_->custom_params_state_.find(id);
  return found == maps_->custom_params_state_.end() ? ParamState{} : found->second;
}

void PopUpButtonRegistry::set_state(ParamID id, const ParamState& state) {
  const std::lock_guard lock(maps_->lock_);
  maps_->custom_params_state_.insert_or_assign(id, state);
}

bool PopUpButtonRegistry::contains(ParamID id) const {
  const std::lock_guard lock(maps_->lock_);
  return maps_->custom_params_state_.contains(id);
}

void PopUpButtonRegistry::reload_params_state(ParamRetrievalAPI& api) {
  // Views taken from the map are released only after the lock: a view whose last owner goes
  // here runs its unregister callback, which changes the map.
  std::vector<std::shared_ptr<PopUpButton>> shown;
  const std::lock_guard lock(maps_->lock_);
  // Every registered parameter takes its index from the host, overwriting any pick stored only
  // locally.
  for (auto& [id, state] : maps_->custom_params_state_) state.index = api.get_custom_index_value(id);
  for (const auto& [id, entry] : maps_->custom_params_) {
    // A shown view without registered state gets an empty, disabled entry, so every shown id has
    // state afterwards.
    const auto [state, inserted] = maps_->custom_params_state_.try_emplace(id, ParamState{{}, 0, false});
    auto view = entry.view.lock();
    if (!view) continue;
    const int index = state->second.index;
    log::print("selecting item for popup %p, index: %d", static_cast<const void*>(view.get()), index);
    // The selection is posted rather than applied, because the view may only be changed on the
    // main queue.
    post_to_view(view, [index](PopUpButton& target) { target.select_item_at_index(index); });
    shown.push_back(std::move(view));
  }
}

void PopUpButtonRegistry::update_param_entries(ParamID id, const std::vector<std::string>& entries) {
  const auto view = get_param(id);
  // Only the entries are replaced; index and enabled are kept, and an unknown id gets the defaults
  // of ParamState.
  const ParamState state = get_state(id);
  {
    const std::lock_guard lock(maps_->lock_);
    maps_->custom_params_state_.insert_or_assign(id, ParamState{entries, state.index, state.enabled});
  }
  if (view) {
    post_to_view(view, [entries](PopUpButton& target) {
      // Clearing first makes the menu hold exactly the new entries, with no stale titles.
      target.remove_all_items();
      target.add_items_with_titles(entries);
    });
  }
}

void PopUpButtonRegistry::update_param_index(ParamID id, int index) {
  const auto view = get_param(id);
  const ParamState state = get_state(id);
  {
    const std::lock_guard lock(maps_->lock_);
    // The index is stored as given, without a check against the number of entries.
    maps_->custom_params_state_.insert_or_assign(id, ParamState{state.entries, index, state.enabled});
  }
  if (view) post_to_view(view, [index](PopUpButton& target) { target.select_item_at_index(index); });
}

void PopUpButtonRegistry::set_enabled(ParamID id, bool enabled) {
  const ParamState state = get_state(id);
  {
    const std::lock_guard lock(maps_->lock_);
    maps_->custom_params_state_.insert_or_assign(id, ParamState{state.entries, state.index, enabled});
  }
  // The view is looked up after the state is stored, so a view created meanwhile already starts
  // with the new flag.
  if (const auto view = get_param(id)) {
    post_to_view(view, [enabled](PopUpButton& target) { target.set_enabled(enabled); });
  }
}

}  // namespace morvalen::fxplug

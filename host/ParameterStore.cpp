/*
 * Keeps one effect instance's parameters behind a single shared mutex and serves both the host and
 * a plug-in's parameter protocols from them. Creation calls append to parameters_ in declaration
 * order, record each id's index in positions_, and use open_groups_ to place a new parameter in a
 * group. Every read goes through value_of, which gives either the single value or a keyframe value
 * at a time. Every write first checks the value's type against the parameter's kind through
 * kind_holds. Reads take a shared lock and writes a unique one; plug-in callbacks and custom-value
 * decoding run after the lock is released.
 */
#include "host/ParameterStore.h"

#include <iterator>
#include <mutex>
#include <type_traits>
#include <utility>

namespace morvalen::host {

namespace {

// Times that name no instant are read as time zero.
sdk::CMTime instant(sdk::CMTime time) { return sdk::is_valid(time) ? time : sdk::make_time(0, 1); }

// Maps each alternative of ParameterValue, at compile time, to the kinds that may hold it. An int
// serves both integer sliders and pop-up menus, so a menu choice is its entry's index.
template <class T>
bool kind_holds(ParameterKind kind) {
  if constexpr (std::is_same_v<T, bool>) {
    return kind == ParameterKind::toggle_button;
  } else if constexpr (std::is_same_v<T, int>) {
    return kind == ParameterKind::int_slider || kind == ParameterKind::popup_menu;
  } else if constexpr (std::is_same_v<T, double>) {
    return kind == ParameterKind::float_slider;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return kind == ParameterKind::string;
  } else if constexpr (std::is_same_v<T, Point>) {
    return kind == ParameterKind::point;
  } else if constexpr (std::is_same_v<T, sdk::KeyedCoder>) {
    return kind == ParameterKind::custom;
  } else {
    // holds_kind instantiates this for every alternative of the variant, so adding an alternative
    // without a branch above stops the build here.
    static_assert(std::is_same_v<T, std::monostate>);
    // Groups and push buttons hold no value, so monostate is their only match. set_value and
    // set_keyframe still refuse monostate outright.
    return kind == ParameterKind::group || kind == ParameterKind::push_button;
  }
}

// Linear between two float or two point keyframes; any other value holds the earlier one.
ParameterValue interpolate(const ParameterValue& earlier, const ParameterValue& later, double t) {
  // Example: floats 2.0 and 6.0 at t = 0.25 give 2 + 4 * 0.25 = 3.0; points (0,0) and (2,4) at t =
  // 0.5 give (1,2).
  if (const auto* a = std::get_if<double>(&earlier)) {
    if (const auto* b = std::get_if<double>(&later)) return *a + (*b - *a) * t;
  }
  if (const auto* a = std::get_if<Point>(&earlier)) {
    if (const auto* b = std::get_if<Point>(&later)) return Point{a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t};
  }
  // Toggles, integers, texts, coded custom values and mixed pairs step: the earlier keyframe holds
  // until the later one is reached.
  return earlier;
}

}  // namespace

bool holds_kind(const ParameterValue& value, ParameterKind kind) {
  // std::visit picks the alternative the value holds now and asks kind_holds whether `kind`
  // accepts that type.
  return std::visit([kind](const auto& held) { return kind_holds<std::decay_t<decltype(held)>>(kind); }, value);
}

// ---------------------------------------------------------------------------------------------
// The host's side

std::vector<ParameterDescription> ParameterStore::parameters() const {
  // Copies every description under the shared lock, in declaration order, so the caller can walk
  // the list after the lock is gone.
  const std::shared_lock lock(mutex_);
  std::vector<ParameterDescription> descriptions;
  descriptions.reserve(parameters_.size());
  for (const auto& parameter : parameters_) descriptions.push_back(parameter.description);
  return descriptions;
}

std::optional<ParameterDescription> ParameterStore::find(sdk::ParameterID id) const {
  const std::shared_lock lock(mutex_);
  const Parameter* parameter = lookup(id);
  if (parameter == nullptr) return std::nullopt;
  return parameter->description;
}

ParameterValue ParameterStore::value_at(sdk::ParameterID id, sdk::CMTime time) const {
  const std::shared_lock lock(mutex_);
  const Parameter* parameter = lookup(id);
  // An unknown id yields a monostate, the same as a group's value, so the result alone does not
  // tell the two apart.
  return parameter == nullptr ? ParameterValue{} : value_of(*parameter, time);
}

// Takes no lock; its callers here already hold mutex_. Without keyframes the one value serves
// every time. With keyframes, the keyframe at or before `time` and the one after it decide.
// Example: keys 0 s → 0.0 and 2 s → 10.0, read at 0.5 s, give t = 0.25 and the value 2.5.
ParameterValue ParameterStore::value_of(const Parameter& parameter, sdk::CMTime time) {
  if (parameter.keyframes.empty()) return parameter.value;
  time = instant(time);
  const auto& keys = parameter.keyframes;
  // upper_bound finds the first keyframe strictly after `time`, so the one before it lies at or
  // before `time`.
  const auto later = keys.upper_bound(time);
  // Before the first keyframe, that keyframe's value holds. The map is not empty here, so begin()
  // is a real entry.
  if (later == keys.begin()) return later->second;
  const auto earlier = std::prev(later);
  // Past the last keyframe, or exactly on one, that keyframe's value is returned without
  // interpolating. Otherwise the span below lies between two distinct keyframe times.
  if (later == keys.end() || sdk::compare_times(earlier->first, time) == 0) return earlier->second;
  const double start = sdk::seconds(earlier->first);
  const double t = (sdk::seconds(time) - start) / (sdk::seconds(later->first) - start);
  return interpolate(earlier->second, later->second, t);
}

bool ParameterStore::set_value(sdk::ParameterID id, ParameterValue value) {
  const std::unique_lock lock(mutex_);
  Parameter* parameter = lookup(id);
  // Monostate is refused even for groups and push buttons, whose kind would accept it, so nothing
  // can give them a value.
  if (parameter == nullptr || std::holds_alternative<std::monostate>(value) ||
      !holds_kind(value, parameter->description.kind)) {
    return false;
  }
  parameter->value = std::move(value);
  // Clearing the keyframes makes the new value hold for all times; while keyframes remain,
  // value_of reads only them.
  parameter->keyframes.clear();
  return true;
}

bool ParameterStore::set_keyframe(sdk::ParameterID id, sdk::CMTime time, ParameterValue value) {
  const std::unique_lock lock(mutex_);
  Parameter* parameter = lookup(id);
  // Texts are not animated.
  if (parameter == nullptr || std::holds_alternative<std::monostate>(value) ||
      std::holds_alternative<std::string>(value) || !holds_kind(value, parameter->description.kind)) {
    return false;
  }
  // insert_or_assign replaces a keyframe already at that time instead of adding a second one, and
  // an invalid time lands on time zero through instant. Once a keyframe exists, `value` is no
  // longer read.
  parameter->keyframes.insert_or_assign(instant(time), std::move(value));
  return true;
}

bool ParameterStore::press(sdk::ParameterID id) {
  // The selector is copied under the shared lock so that it can be called after the lock is
  // released.
  sdk::Selector selector;
  {
    const std::shared_lock lock(mutex_);
    const Parameter* parameter = lookup(id);
    if (parameter == nullptr || parameter->description.kind != ParameterKind::push_button) return false;
    selector = parameter->selector;
  }
  if (selector) selector();  // outside the lock: the plug-in calls back into the store
  // A push button with an empty selector still counts as pressed.
  return true;
}

void ParameterStore::set_current_time(sdk::CMTime time) {
  const std::unique_lock lock(mutex_);
  // Only stored for current_time(); values are always read at the time the caller passes.
  current_time_ = time;
}

int ParameterStore::open_actions() const {
  const std::shared_lock lock(mutex_);
  return open_actions_;
}

// ---------------------------------------------------------------------------------------------
// Creation

bool ParameterStore::declare(ParameterDescription description, sdk::Selector selector) {
  const std::unique_lock lock(mutex_);
  const sdk::ParameterID id = description.id;
  // Id 0 is refused, and so is an id already declared, so each id names exactly one parameter.
  if (id == 0 || positions_.contains(id)) return false;
  // The new parameter joins the innermost group still open; any `group` the caller set is
  // overwritten.
  description.group = open_groups_.empty() ? 0 : open_groups_.back();
  // A group opens itself, so the parameters declared until the matching end_parameter_subgroup
  // nest inside it.
  if (description.kind == ParameterKind::group) open_groups_.push_back(id);
  // parameters_ only grows, so the index recorded here stays valid for the store's life.
  positions_.emplace(id, parameters_.size());
  ParameterValue value = description.default_value;
  parameters_.push_back({std::move(description), std::move(value), {}, std::move(selector)});
  return true;
}

bool ParameterStore::start_parameter_subgroup(const std::string& name, sdk::ParameterID id, sdk::ParameterFlags flags) {
  return declare({.kind = ParameterKind::group, .id = id, .name = name, .flags = flags});
}

bool ParameterStore::end_parameter_subgroup() {
  const std::unique_lock lock(mutex_);
  // An end with no open group fails; groups close innermost first.
  if (open_groups_.empty()) return false;
  open_groups_.pop_back();
  return true;
}

bool ParameterStore::add_popup_menu(const std::string& name, sdk::ParameterID id, unsigned default_value,
                                    const std::vector<std::string>& entries, sdk::ParameterFlags flags) {
  return declare({.kind = ParameterKind::popup_menu,
                  .id = id,
                  .name = name,
                  .flags = flags,
                  .default_value = static_cast<int>(default_value),
                  .entries = entries});
}

bool ParameterStore::add_string_parameter(const std::string& name, sdk::ParameterID id,
                                          const std::string& default_value, sdk::ParameterFlags flags) {
  return declare(
      {.kind = ParameterKind::string, .id = id, .name = name, .flags = flags, .default_value = default_value});
}

bool ParameterStore::add_int_slider(const std::string& name, sdk::ParameterID id, int default_value, int parameter_min,
                                    int parameter_max, int slider_min, int slider_max, int delta,
                                    sdk::ParameterFlags flags) {
  // The integer bounds and step are kept as doubles in the description, like a float slider's,
  // while the value itself stays an int.
  return declare({.kind = ParameterKind::int_slider,
                  .id = id,
                  .name = name,
                  .flags = flags,
                  .default_value = default_value,
                  .parameter_min = static_cast<double>(parameter_min),
                  .parameter_max = static_cast<double>(parameter_max),
                  .slider_min = static_cast<double>(slider_min),
                  .slider_max = static_cast<double>(slider_max),
                  .delta = static_cast<double>(delta)});
}

bool ParameterStore::add_float_slider(const std::string& name, sdk::ParameterID id, double default_value,
                                      double parameter_min, double parameter_max, double slider_min, double slider_max,
                                      double delta, sdk::ParameterFlags flags) {
  return declare({.kind = ParameterKind::float_slider,
                  .id = id,
                  .name = name,
                  .flags = flags,
                  .default_value = default_value,
                  .parameter_min = parameter_min,
                  .parameter_max = parameter_max,
                  .slider_min = slider_min,
                  .slider_max = slider_max,
                  .delta = delta});
}

bool ParameterStore::add_toggle_button(const std::string& name, sdk::ParameterID id, bool default_value,
                                       sdk::ParameterFlags flags) {
  return declare(
      {.kind = ParameterKind::toggle_button, .id = id, .name = name, .flags = flags, .default_value = default_value});
}

bool ParameterStore::add_push_button(const std::string& name, sdk::ParameterID id, sdk::Selector selector,
                                     sdk::ParameterFlags flags) {
  return declare({.kind = ParameterKind::push_button, .id = id, .name = name, .flags = flags}, std::move(selector));
}

bool ParameterStore::add_point_parameter(const std::string& name, sdk::ParameterID id, double default_x,
                                         double default_y, sdk::ParameterFlags flags) {
  return declare({.kind = ParameterKind::point,
                  .id = id,
                  .name = name,
                  .flags = flags,
                  .default_value = Point{default_x, default_y}});
}

bool ParameterStore::add_custom_parameter(const std::string& name, sdk::ParameterID id,
                                          std::shared_ptr<const sdk::SecureCoding> default_value,
                                          sdk::ParameterFlags flags) {
  if (!default_value) return false;
  const sdk::CodingClass& value_class = default_value->object_class();
  // The host keeps values only of classes it can decode safely.
  if (!value_class.supports_secure_coding || value_class.init_with_coder == nullptr) return false;
  // The default is kept only in coded form. custom_class is recorded so that reads can rebuild
  // values and writes can check their class.
  sdk::KeyedCoder coded;
  default_value->encode_with_coder(coded);
  return declare({.kind = ParameterKind::custom,
                  .id = id,
                  .name = name,
                  .flags = flags,
                  .default_value = std::move(coded),
                  .custom_class = &value_class});
}

// ---------------------------------------------------------------------------------------------
// Retrieval

ParameterStore::Parameter* ParameterStore::lookup(sdk::ParameterID id) {
  // The returned pointer is used, in every caller here, only while mutex_ is held.
  const auto found = positions_.find(id);
  return found == positions_.end() ? nullptr : &parameters_[found->second];
}

const ParameterStore::Parameter* ParameterStore::lookup(sdk::ParameterID id) const {
  const auto found = positions_.find(id);
  return found == positions_.end() ? nullptr : &parameters_[found->second];
}

// A parameter holds values of one type only (the writes check the kind), so the type of the
// value read decides.
template <class T>
std::optional<T> ParameterStore::read_as(sdk::ParameterID id, sdk::CMTime time) const {
  // value_at takes the shared lock itself, so read_as is called without mutex_ held; the value
  // comes back as a copy.
  ParameterValue value = value_at(id, time);
  if (auto* held = std::get_if<T>(&value)) return std::move(*held);
  return std::nullopt;
}

bool ParameterStore::get_bool_value(bool* value, sdk::ParameterID id, sdk::CMTime time) {
  const auto read = read_as<bool>(id, time);
  // A null out pointer also fails, even for a parameter of the right kind, and nothing is written.
  if (!read || value == nullptr) return false;
  *value = *read;
  return true;
}

bool ParameterStore::get_int_value(int* value, sdk::ParameterID id, sdk::CMTime time) {
  const auto read = read_as<int>(id, time);
  if (!read || value == nullptr) return false;
  *value = *read;
  return true;
}

bool ParameterStore::get_float_value(double* value, sdk::ParameterID id, sdk::CMTime time) {
  const auto read = read_as<double>(id, time);
  if (!read || value == nullptr) return false;
  *value = *read;
  return true;
}

bool ParameterStore::get_string_parameter_value(std::string* value, sdk::ParameterID id) {
  // Texts are never keyframed, because set_keyframe refuses them, so the time passed here makes no
  // difference.
  auto read = read_as<std::string>(id, sdk::make_time(0, 1));
  if (!read || value == nullptr) return false;
  *value = std::move(*read);
  return true;
}

bool ParameterStore::get_parameter_flags(sdk::ParameterFlags* flags, sdk::ParameterID id) {
  const std::shared_lock lock(mutex_);
  const Parameter* parameter = lookup(id);
  if (parameter == nullptr || flags == nullptr) return false;
  *flags = parameter->description.flags;
  return true;
}

bool ParameterStore::get_xy_value(double* x, double* y, sdk::ParameterID id, sdk::CMTime time) {
  const auto read = read_as<Point>(id, time);
  if (!read || x == nullptr || y == nullptr) return false;
  *x = read->x;
  *y = read->y;
  return true;
}

bool ParameterStore::get_custom_parameter_value(std::shared_ptr<sdk::SecureCoding>* value, sdk::ParameterID id,
                                                sdk::CMTime time) {
  // The class and a copy of the coded value are taken under the lock, so decoding, which runs
  // plug-in code, happens after it is released.
  const sdk::CodingClass* value_class = nullptr;
  sdk::KeyedCoder coded;
  {
    const std::shared_lock lock(mutex_);
    const Parameter* parameter = lookup(id);
    // This kind check makes the std::get below safe: a custom parameter only ever stores a
    // KeyedCoder.
    if (parameter == nullptr || parameter->description.kind != ParameterKind::custom) return false;
    value_class = parameter->description.custom_class;
    coded = std::get<sdk::KeyedCoder>(value_of(*parameter, time));
  }
  if (value == nullptr) return false;
  auto decoded = value_class->init_with_coder(coded);
  // A decode that yields no object fails and leaves *value untouched.
  if (!decoded) return false;
  *value = std::move(decoded);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Setting

template <class T>
bool ParameterStore::write_as(sdk::ParameterID id, sdk::CMTime time, T value) {
  const std::unique_lock lock(mutex_);
  Parameter* parameter = lookup(id);
  // The check uses T, the static type written, so an int goes only into integer sliders and pop-up
  // menus.
  if (parameter == nullptr || !kind_holds<T>(parameter->description.kind)) return false;
  // With no keyframes the write replaces the value for all times. Once keyframes exist, it sets or
  // replaces only the keyframe at `time`.
  if (parameter->keyframes.empty()) {
    parameter->value = std::move(value);
  } else {
    parameter->keyframes.insert_or_assign(instant(time), std::move(value));
  }
  return true;
}

bool ParameterStore::set_bool_value(bool value, sdk::ParameterID id, sdk::CMTime time) {
  return write_as(id, time, value);
}

bool ParameterStore::set_int_value(int value, sdk::ParameterID id, sdk::CMTime time) {
  return write_as(id, time, value);
}

bool ParameterStore::set_float_value(double value, sdk::ParameterID id, sdk::CMTime time) {
  return write_as(id, time, value);
}

bool ParameterStore::set_string_parameter_value(const std::string& value, sdk::ParameterID id) {
  return write_as(id, sdk::make_time(0, 1), value);
}

bool ParameterStore::set_custom_parameter_value(std::shared_ptr<const sdk::SecureCoding> value, sdk::ParameterID id,
                                                sdk::CMTime time) {
  if (!value) return false;
  {
    const std::shared_lock lock(mutex_);
    const Parameter* parameter = lookup(id);
    // Classes are compared by address, so a value of any other class is refused. Parameters that
    // are not custom have no class and fail here too.
    if (parameter == nullptr || parameter->description.custom_class != &value->object_class()) return false;
  }
  sdk::KeyedCoder coded;
  value->encode_with_coder(coded);
  return write_as(id, time, std::move(coded));
}

bool ParameterStore::change_flags(sdk::ParameterID id, sdk::ParameterFlags add, sdk::ParameterFlags remove) {
  const std::unique_lock lock(mutex_);
  Parameter* parameter = lookup(id);
  if (parameter == nullptr) return false;
  // Added bits are set before removed bits are cleared, so a bit in both ends up cleared: flags
  // 0b01, add 0b10, remove 0b11 give 0.
  parameter->description.flags = (parameter->description.flags | add) & ~remove;
  return true;
}

bool ParameterStore::add_flags(sdk::ParameterFlags flags, sdk::ParameterID id) { return change_flags(id, flags, 0); }

bool ParameterStore::remove_flags(sdk::ParameterFlags flags, sdk::ParameterID id) { return change_flags(id, 0, flags); }

// ---------------------------------------------------------------------------------------------
// Dynamic pop-up menus and custom parameter actions

bool ParameterStore::set_popup_menu_parameter(sdk::ParameterID id, const std::vector<std::string>& entries,
                                              unsigned default_value) {
  const std::unique_lock lock(mutex_);
  Parameter* parameter = lookup(id);
  if (parameter == nullptr || parameter->description.kind != ParameterKind::popup_menu) return false;
  // Only the description changes. The stored value and keyframes keep their indexes, which may now
  // lie past the end of the new entries.
  parameter->description.entries = entries;
  parameter->description.default_value = static_cast<int>(default_value);
  return true;
}

void ParameterStore::start_action(const void* /*sender*/) {
  const std::unique_lock lock(mutex_);
  // Actions are only counted and the sender is not kept, so any end_action closes any open action.
  ++open_actions_;
}

void ParameterStore::end_action(const void* /*sender*/) {
  const std::unique_lock lock(mutex_);
  // An end without a start leaves the count at zero rather than making it negative.
  if (open_actions_ > 0) --open_actions_;
}

sdk::CMTime ParameterStore::current_time() {
  const std::shared_lock lock(mutex_);
  // Time zero until set_current_time is called.
  return current_time_;
}

}  // namespace morvalen::host

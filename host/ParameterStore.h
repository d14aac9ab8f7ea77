#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fxplug/sdk/Parameters.h"

namespace morvalen::host {

namespace sdk = fxplug::sdk;

enum class ParameterKind {
  group,
  popup_menu,
  string,
  int_slider,
  float_slider,
  toggle_button,
  push_button,
  point,
  custom,
};

struct Point {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const Point&, const Point&) = default;
};

// A parameter's value: nothing (groups and push buttons), a toggle, an integer (integer sliders
// and pop-up menus), a float, a text, a point, or the coded form of a custom value.
using ParameterValue = std::variant<std::monostate, bool, int, double, std::string, Point, sdk::KeyedCoder>;

// What a plug-in declared about a parameter, with its flags and pop-up entries as they are now.
struct ParameterDescription {
  ParameterKind kind = ParameterKind::group;
  sdk::ParameterID id = 0;
  std::string name{};
  sdk::ParameterID group = 0;  // the enclosing group; 0 at the top level
  sdk::ParameterFlags flags = 0;
  ParameterValue default_value{};
  // Sliders: the range a value may take, the range the slider shows, the step of one click.
  double parameter_min = 0.0;
  double parameter_max = 0.0;
  double slider_min = 0.0;
  double slider_max = 0.0;
  double delta = 0.0;
  std::vector<std::string> entries{};              // pop-up menus
  const sdk::CodingClass* custom_class = nullptr;  // custom parameters

  bool hidden() const { return (flags & sdk::parameter_flag_hidden) != 0; }
  bool enabled() const { return (flags & sdk::parameter_flag_disabled) == 0; }
};

// The host's parameters of one effect instance, and the host objects of the parameter protocols
// over them. Parameters are kept in declaration order with their kind, name, group, flags,
// default, ranges and entries; each holds a value per time: one value for all times until the
// first keyframe is set, then the keyframes, between which float and point values are
// interpolated linearly and other values hold the earlier keyframe. Writes through the setting
// protocol go to the keyframe at their time when the parameter has keyframes, else to its one
// value. A value is stored as it is given, inside its range or not: keeping values in range is
// the business of whoever writes them and of the plug-in that reads them.
//
// Reads and writes check the parameter's kind (an integer is read from an integer slider or a
// pop-up menu, a float from a float slider, and so on); an unknown id or a wrong kind fails.
// Safe to call from several threads.
class ParameterStore final : public sdk::FxParameterCreationAPI_v5,
                             public sdk::FxParameterRetrievalAPI_v7,
                             public sdk::FxParameterSettingAPI_v6,
                             public sdk::FxDynamicParameterAPI_v3,
                             public sdk::FxCustomParameterActionAPI_v4 {
public:
  ParameterStore() = default;
  ParameterStore(const ParameterStore&) = delete;
  ParameterStore& operator=(const ParameterStore&) = delete;

  // The host's side.
  std::vector<ParameterDescription> parameters() const;
  std::optional<ParameterDescription> find(sdk::ParameterID id) const;
  // The value at `time`; nothing for an unknown id.
  ParameterValue value_at(sdk::ParameterID id, sdk::CMTime time) const;
  // Sets the one value for all times, dropping the keyframes; false for an unknown id or a value
  // of the wrong kind.
  bool set_value(sdk::ParameterID id, ParameterValue value);
  // Sets the keyframe at `time`.
  bool set_keyframe(sdk::ParameterID id, sdk::CMTime time, ParameterValue value);
  // Runs a push button's selector; false for an id that is not a push button.
  bool press(sdk::ParameterID id);
  // The time the user is at, as the custom parameter action protocol reports it.
  void set_current_time(sdk::CMTime time);
  // Actions started and not yet ended.
  int open_actions() const;

  // FxParameterCreationAPI_v5
  bool start_parameter_subgroup(const std::string& name, sdk::ParameterID id, sdk::ParameterFlags flags) override;
  bool end_parameter_subgroup() override;
  bool add_popup_menu(const std::string& name, sdk::ParameterID id, unsigned default_value,
                      const std::vector<std::string>& entries, sdk::ParameterFlags flags) override;
  bool add_string_parameter(const std::string& name, sdk::ParameterID id, const std::string& default_value,
                            sdk::ParameterFlags flags) override;
  bool add_int_slider(const std::string& name, sdk::ParameterID id, int default_value, int parameter_min,
                      int parameter_max, int slider_min, int slider_max, int delta, sdk::ParameterFlags flags) override;
  bool add_float_slider(const std::string& name, sdk::ParameterID id, double default_value, double parameter_min,
                        double parameter_max, double slider_min, double slider_max, double delta,
                        sdk::ParameterFlags flags) override;
  bool add_toggle_button(const std::string& name, sdk::ParameterID id, bool default_value,
                         sdk::ParameterFlags flags) override;
  bool add_push_button(const std::string& name, sdk::ParameterID id, sdk::Selector selector,
                       sdk::ParameterFlags flags) override;
  bool add_point_parameter(const std::string& name, sdk::ParameterID id, double default_x, double default_y,
                           sdk::ParameterFlags flags) override;
  bool add_custom_parameter(const std::string& name, sdk::ParameterID id,
                            std::shared_ptr<const sdk::SecureCoding> default_value, sdk::ParameterFlags flags) override;

  // FxParameterRetrievalAPI_v7
  bool get_bool_value(bool* value, sdk::ParameterID id, sdk::CMTime time) override;
  bool get_int_value(int* value, sdk::ParameterID id, sdk::CMTime time) override;
  bool get_float_value(double* value, sdk::ParameterID id, sdk::CMTime time) override;
  bool get_string_parameter_value(std::string* value, sdk::ParameterID id) override;
  bool get_parameter_flags(sdk::ParameterFlags* flags, sdk::ParameterID id) override;
  bool get_xy_value(double* x, double* y, sdk::ParameterID id, sdk::CMTime time) override;
  bool get_custom_parameter_value(std::shared_ptr<sdk::SecureCoding>* value, sdk::ParameterID id,
                                  sdk::CMTime time) override;

  // FxParameterSettingAPI_v6
  bool set_bool_value(bool value, sdk::ParameterID id, sdk::CMTime time) override;
  bool set_int_value(int value, sdk::ParameterID id, sdk::CMTime time) override;
  bool set_float_value(double value, sdk::ParameterID id, sdk::CMTime time) override;
  bool set_string_parameter_value(const std::string& value, sdk::ParameterID id) override;
  bool set_custom_parameter_value(std::shared_ptr<const sdk::SecureCoding> value, sdk::ParameterID id,
                                  sdk::CMTime time) override;
  bool add_flags(sdk::ParameterFlags flags, sdk::ParameterID id) override;
  bool remove_flags(sdk::ParameterFlags flags, sdk::ParameterID id) override;

  // FxDynamicParameterAPI_v3
  bool set_popup_menu_parameter(sdk::ParameterID id, const std::vector<std::string>& entries,
                                unsigned default_value) override;

  // FxCustomParameterActionAPI_v4
  void start_action(const void* sender) override;
  void end_action(const void* sender) override;
  sdk::CMTime current_time() override;

private:
  struct TimeLess {
    bool operator()(const sdk::CMTime& a, const sdk::CMTime& b) const { return sdk::compare_times(a, b) < 0; }
  };

  struct Parameter {
    ParameterDescription description;
    ParameterValue value;  // for all times while `keyframes` is empty
    std::map<sdk::CMTime, ParameterValue, TimeLess> keyframes;
    sdk::Selector selector;  // push buttons
  };

  // Adds a parameter to the open group; false when the id is 0 or taken.
  bool declare(ParameterDescription description, sdk::Selector selector = {});
  Parameter* lookup(sdk::ParameterID id);
  static ParameterValue value_of(const Parameter& parameter, sdk::CMTime time);
  const Parameter* lookup(sdk::ParameterID id) const;
  // The value of a parameter whose kind holds a T, at `time`; nothing for another parameter.
  template <class T>
  std::optional<T> read_as(sdk::ParameterID id, sdk::CMTime time) const;
  // Writes a T at `time` (to the keyframe there when the parameter has keyframes) into a
  // parameter whose kind holds a T.
  template <class T>
  bool write_as(sdk::ParameterID id, sdk::CMTime time, T value);
  bool change_flags(sdk::ParameterID id, sdk::ParameterFlags add, sdk::ParameterFlags remove);

  mutable std::shared_mutex mutex_;
  std::vector<Parameter> parameters_;  // in declaration order
  std::unordered_map<sdk::ParameterID, std::size_t> positions_;
  std::vector<sdk::ParameterID> open_groups_;
  sdk::CMTime current_time_ = sdk::make_time(0, 1);
  int open_actions_ = 0;
};

// The kind of value a parameter of `kind` holds.
bool holds_kind(const ParameterValue& value, ParameterKind kind);

}  // namespace morvalen::host

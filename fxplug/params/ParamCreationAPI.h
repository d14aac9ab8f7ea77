#pragma once

#include <string>
#include <vector>

#include "common/Sliders.h"
#include "fxplug/params/ParamID.h"
#include "fxplug/sdk/ApiManager.h"
#include "state/StateRecords.h"

namespace morvalen::fxplug {

// Declares parameters through the host's creation protocol. Without a host object every
// operation does nothing and returns false; otherwise each returns whether the host added the
// parameter.
class ParamCreationAPI {
public:
  // The limits of a float slider: the default and the range, ordered so that min <= max. The
  // range is declared twice, as the parameter's range and as the slider's.
  struct ValueLimits {
    double value;
    double min;
    double max;

    ValueLimits(double value, double bound_a, double bound_b);
    explicit ValueLimits(const states::Limits& limits) : ValueLimits(limits.value, limits.min, limits.max) {}
    explicit ValueLimits(const states::Segment& segment) : ValueLimits(segment.value, segment.min, segment.max) {}
    explicit ValueLimits(const states::Cut& cut) : ValueLimits(cut.value, cut.min, cut.max) {}

    // A value read from the host, brought into [min, max]; a NaN reads as min.
    double clamp(double read) const;
  };

  // The limits of an integer slider, taken as given.
  struct IntValueLimits {
    int value;
    int min;
    int max;

    // A value read from the host, brought into [min, max].
    int clamp(int read) const { return read < min ? min : read > max ? max : read; }
  };

  explicit ParamCreationAPI(const sdk::APIManager* api_manager);

  bool ok() const { return api_ != nullptr; }
  sdk::FxParameterCreationAPI_v5* native_api() const { return api_; }

  bool start_param_subgroup(const std::string& name, ParamID id, unsigned flags) const;
  bool end_param_subgroup() const;
  bool add_popup_menu(const std::string& name, ParamID id, unsigned default_index,
                      const std::vector<std::string>& entries, unsigned flags) const;
  bool add_string_param(const std::string& name, ParamID id, const std::string& default_text, unsigned flags) const;
  bool add_int_slider(const std::string& name, ParamID id, IntValueLimits limits, int delta, unsigned flags) const;
  bool add_float_slider(const std::string& name, ParamID id, ValueLimits limits, double delta, unsigned flags) const;
  bool add_toggle_button(const std::string& name, ParamID id, bool default_value, unsigned flags) const;
  // `selector` is the plug-in method the button triggers.
  bool add_push_button(const std::string& name, ParamID id, sdk::Selector selector, unsigned flags) const;
  bool add_point_parameter(const std::string& name, ParamID id, states::Position::Coord default_point,
                           unsigned flags) const;
  // A custom pop-up whose value is a PopUpButtonState holding the selected index.
  bool add_custom_popup_param(const std::string& name, ParamID id, int default_index, unsigned flags) const;

private:
  sdk::FxParameterCreationAPI_v5* api_;
};

}  // namespace morvalen::fxplug

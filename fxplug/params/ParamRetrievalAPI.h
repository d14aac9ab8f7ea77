#pragma once

#include <string>

#include "fxplug/params/ParamID.h"
#include "fxplug/sdk/ApiManager.h"
#include "state/StateRecords.h"

namespace morvalen::fxplug {

// Reads parameter values at the time of one host call through the host's retrieval protocol.
// Each read starts from a neutral value (false, 0, the empty text) and returns it when there is
// no host object or the host does not write it.
class ParamRetrievalAPI {
public:
  ParamRetrievalAPI(const sdk::APIManager* api_manager, sdk::CMTime time);

  bool ok() const { return api_ != nullptr; }
  sdk::FxParameterRetrievalAPI_v7* native_api() const { return api_; }
  const sdk::CMTime& time() const { return time_; }

  bool get_bool_value(ParamID id) const;
  int get_int_value(ParamID id) const;
  // The host's double narrowed to single precision.
  float get_float_value(ParamID id) const;
  double get_double_value(ParamID id) const;
  std::string get_string_value(ParamID id) const;
  unsigned get_flags(ParamID id) const;
  // Whether the disable flag is clear; true without a host object.
  bool is_enabled(ParamID id) const;
  states::Position::Coord get_point_value(ParamID id) const;
  // The index held by a custom pop-up's PopUpButtonState; 0 when the host gives no such object.
  int get_custom_index_value(ParamID id) const;

private:
  sdk::FxParameterRetrievalAPI_v7* api_;
  sdk::CMTime time_;
};

}  // namespace morvalen::fxplug

#pragma once

#include "fxplug/params/DynamicParamAPI.h"
#include "fxplug/params/ParamCreationAPI.h"
#include "fxplug/params/ParamRetrievalAPI.h"
#include "fxplug/params/ParamSettingAPI.h"
#include "host/HostApiManager.h"
#include "host/ParameterStore.h"

namespace morvalen::fxplug::test {

// A host for the plug-in side: the real parameter store behind an API manager, and the
// wrappers a host call builds over it.
struct TestHost {
  host::ParameterStore store;
  host::HostApiManager manager{store};

  ParamCreationAPI creation() const { return ParamCreationAPI(&manager); }
  ParamRetrievalAPI retrieval(sdk::CMTime time = sdk::make_time(0, 24)) const { return {&manager, time}; }
  ParamSettingAPI setting(sdk::CMTime time = sdk::make_time(0, 24)) const { return {&manager, time}; }
  DynamicParamAPI dynamic() const { return DynamicParamAPI(&manager); }

  sdk::ParameterFlags flags(ParamID id) const {
    const auto found = store.find(id);
    return found ? found->flags : 0xffffffffu;
  }
  host::ParameterValue value(ParamID id, sdk::CMTime time = sdk::make_time(0, 24)) const {
    return store.value_at(id, time);
  }
};

}  // namespace morvalen::fxplug::test

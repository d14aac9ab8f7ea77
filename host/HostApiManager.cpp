/*
 * Returns the parameter store for each of the five parameter protocols while the manager offers
 * it; a withheld protocol or any other protocol gets null.
 */
#include "host/HostApiManager.h"

namespace morvalen::host {

sdk::ProtocolObject* HostApiManager::object_for_protocol(sdk::Protocol protocol) const {
  switch (protocol) {
    case sdk::Protocol::FxParameterCreationAPI_v5:
    case sdk::Protocol::FxParameterRetrievalAPI_v7:
    case sdk::Protocol::FxParameterSettingAPI_v6:
    case sdk::Protocol::FxDynamicParameterAPI_v3:
    case sdk::Protocol::FxCustomParameterActionAPI_v4:
      return offers(protocol) ? &store_ : nullptr;
  }
  return nullptr;
}

}  // namespace morvalen::host

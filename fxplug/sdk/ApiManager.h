#pragma once

#include "fxplug/sdk/Parameters.h"

namespace morvalen::fxplug::sdk {

// The host's API manager: the host object of a protocol, or none when the host does not offer
// that protocol.
class APIManager {
public:
  virtual ~APIManager() = default;

  // The host object of protocol P, or null.
  template <class P>
  P* api_for_protocol() const {
    return dynamic_cast<P*>(object_for_protocol(P::protocol));
  }

  // The host object that implements `protocol`, or null.
  virtual ProtocolObject* object_for_protocol(Protocol protocol) const = 0;
};

}  // namespace morvalen::fxplug::sdk

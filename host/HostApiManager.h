#pragma once

#include <atomic>
#include <cstdint>

#include "fxplug/sdk/ApiManager.h"
#include "host/ParameterStore.h"

namespace morvalen::host {

// The host's API manager over one parameter store: it answers every protocol with the store,
// except the protocols it is told to withhold, for which it answers nothing (a host that does
// not offer them).
class HostApiManager final : public sdk::APIManager {
public:
  explicit HostApiManager(ParameterStore& store) : store_(store) {}

  void withhold(sdk::Protocol protocol) { withheld_.fetch_or(bit(protocol)); }
  void offer(sdk::Protocol protocol) { withheld_.fetch_and(~bit(protocol)); }
  bool offers(sdk::Protocol protocol) const { return (withheld_.load() & bit(protocol)) == 0; }

  sdk::ProtocolObject* object_for_protocol(sdk::Protocol protocol) const override;

  ParameterStore& store() const { return store_; }

private:
  static std::uint32_t bit(sdk::Protocol protocol) { return 1u << static_cast<std::uint32_t>(protocol); }

  ParameterStore& store_;
  std::atomic<std::uint32_t> withheld_{0};
};

}  // namespace morvalen::host

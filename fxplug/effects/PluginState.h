#pragma once

#include <cstdint>

#include "fxplug/sdk/Data.h"
#include "state/ClassVersions.h"
#include "state/State.h"

namespace morvalen::fxplug {

// The render state as it travels between the host and the service: the blob that the host
// stores for each frame time and hands back with the request to render that frame. The blob is
// pretty-printed JSON: a root object whose one member ("value0") holds the class version of the
// plug-in state and the render state under "render_conf".
class PluginState : public State {
public:
  PluginState() = default;

  // Serialises this state into a new blob and stores it in `out`; true when a blob was made.
  // Failures are thrown and leave `out` as it was.
  bool write_to_buffer(sdk::DataRef& out) const;
  // Replaces the stored members by those of the blob and the input space by the host's list
  // entry for its id (the list's default space when it has none). A blob that is missing, is no
  // JSON, is cut short, lacks a member or holds a value of the wrong type throws cereal::Exception
  // and leaves this state unchanged.
  void read_from_buffer(const sdk::Data* blob);

  // The members of the "value0" object, for the JSON archives.
  template <class Archive>
  void save(Archive& archive, std::uint32_t version) const;
  template <class Archive>
  void load(Archive& archive, std::uint32_t version);
};

}  // namespace morvalen::fxplug

CEREAL_CLASS_VERSION(morvalen::fxplug::PluginState, 0)

// The plug-in state blob as the host hands it back: read into a state that holds something in
// every member, then, when it was read, written and read again.
//   - A blob that fails to read throws cereal::Exception and changes nothing.
//   - A blob that was read writes a document that reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fxplug/effects/PluginState.h"
#include "fxplug/sdk/Data.h"
#include "state/JsonArchive.h"
#include "support/Harness.h"
#include "support/RandomState.h"
#include "support/StateFields.h"

namespace {

using morvalen::fxplug::PluginState;
namespace sdk = morvalen::fxplug::sdk;
namespace fuzz = morvalen::fuzz;

std::string written(const PluginState& state) {
  sdk::DataRef blob;
  fuzz::require(state.write_to_buffer(blob) && blob != nullptr, "a state that was read can be written");
  return std::string(blob->view());
}

// A state whose every member differs from its default, so that any member a failed read touched
// shows.
const PluginState& target() {
  static const PluginState state = [] {
    PluginState made;
    morvalen::test::RandomState random(2608);
    static_cast<morvalen::State&>(made) = random.make({.special_floats = false, .any_bytes = false});
    return made;
  }();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sdk::DataRef blob = sdk::Data::with_bytes(data, size);
  PluginState state = target();
  static const auto before = morvalen::test::field_map(target());
  try {
    state.read_from_buffer(blob.get());
  } catch (const cereal::Exception&) {
    fuzz::require(morvalen::test::field_map(state) == before, "a blob that fails to read changes nothing");
    return 0;
  }

  const std::string first = written(state);
  PluginState again;
  const sdk::DataRef first_blob = sdk::Data::with_bytes(first.data(), first.size());
  try {
    again.read_from_buffer(first_blob.get());
  } catch (const cereal::Exception& failure) {
    fuzz::fail("a written blob reads back", std::string(failure.what()) + "\n" + first);
  }
  const std::string second = written(again);
  fuzz::require(first == second, "a blob read back writes the same document", first + "\n----\n" + second);
  return 0;
}

// The plug-in state blob as the host hands it back: read into a state that holds something in
// every member, then, when it was read, written and read again.
//   - A blob that fails to read throws cereal::Exception and changes nothing.
//   - A blob that was read writes a document that reads back to the same document. The one
//     exception is an input space that the host's list does not name: it comes back as the
//     list's default space, which carries the id of the list's Rec.709 entry but not its
//     transforms, so the document written from it reads back as that entry; from there on
//     every document reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/StreamInput.h"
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

PluginState read_back(const std::string& document) {
  PluginState state;
  const sdk::DataRef blob = sdk::Data::with_bytes(document.data(), document.size());
  try {
    state.read_from_buffer(blob.get());
  } catch (const cereal::Exception& failure) {
    fuzz::fail("a written blob reads back", std::string(failure.what()) + "\n" + document);
  }
  return state;
}

// Whether the state's input space is the list's default space standing in for an id that the
// list does not hold: the list has an entry of the default's id with other transforms.
bool stands_in_for_an_unknown_space(const PluginState& state) {
  const morvalen::fxplug::StreamInput list;
  const auto& space = state.input.space;
  const auto& entry = list.get_source_by_index(static_cast<std::uint64_t>(list.get_source_index_by_id(space.id)));
  return space.type != entry.type || space.expandable != entry.expandable ||
         space.transform_func.is_identity != entry.transform_func.is_identity ||
         space.transform_lut.is_identity != entry.transform_lut.is_identity;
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
  const std::string second = written(read_back(first));
  if (stands_in_for_an_unknown_space(state)) {
    const std::string third = written(read_back(second));
    fuzz::require(second == third, "a blob read back twice writes the same document", second + "\n----\n" + third);
    return 0;
  }
  fuzz::require(first == second, "a blob read back writes the same document", first + "\n----\n" + second);
  return 0;
}

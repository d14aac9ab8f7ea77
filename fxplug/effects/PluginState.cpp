#include "fxplug/effects/PluginState.h"

#include <sstream>
#include <string>
#include <string_view>

#include "common/StreamInput.h"
#include "state/StateStream.h"

// The plug-in state inherits the render state's serializer; it is written and read through its
// own pair.
CEREAL_SPECIALIZE_FOR_ALL_ARCHIVES(morvalen::fxplug::PluginState, cereal::specialization::member_load_save);

namespace morvalen::fxplug {

template <class Archive>
void PluginState::save(Archive& archive, std::uint32_t /*version*/) const {
  archive(cereal::make_nvp("render_conf", static_cast<const State&>(*this)));
}

template <class Archive>
void PluginState::load(Archive& archive, std::uint32_t /*version*/) {
  archive(cereal::make_nvp("render_conf", static_cast<State&>(*this)));
  // The document names the input space only; its transforms come from the host's list.
  const StreamInput list;
  states::expand_input_space(input, list);
}

bool PluginState::write_to_buffer(sdk::DataRef& out) const {
  std::ostringstream stream;
  {
    cereal::JSONOutputArchive archive(stream, states::json_archive_options());
    archive(*this);  // the root's first unnamed value: "value0"
  }
  const std::string text = std::move(stream).str();
  sdk::DataRef blob = sdk::Data::with_bytes(text.data(), text.size());
  if (!blob) return false;
  out = std::move(blob);
  return true;
}

void PluginState::read_from_buffer(const sdk::Data* blob) {
  const std::string_view text = blob != nullptr ? blob->view() : std::string_view();
  // Read into a copy, so that a blob that fails part way changes nothing here.
  PluginState read(*this);
  {
    states::JsonInputArchive archive(text);
    archive(read);  // the root's first member, whatever its name
  }
  assign_as_read(read);
}

}  // namespace morvalen::fxplug

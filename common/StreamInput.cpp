/*
 * Implements the stream-space list. processor::StreamInput keeps sources unique by id and answers
 * failed look-ups with a default-constructed space. fxplug::StreamInput fills the list in its
 * constructor with gamma-defined spaces, adding the Cineon log and camera spaces according to
 * Defaults flags.
 */
#include "common/StreamInput.h"

#include <algorithm>

#include "common/CineonLog.h"
#include "common/Defaults.h"

namespace morvalen::processor {

bool StreamInput::add(const _MVLN_StreamSpace_& space) {
  // Uniqueness goes by id only, so two sources may share a name, and the name look-up returns the
  // first of them.
  if (get_source_index_by_id(space.id) >= 0) return false;
  sources_.push_back(space);
  return true;
}

const _MVLN_StreamSpace_& StreamInput::get_source_by_index(std::uint64_t index) const {
  // default_ is the identity space, whose id "rec_709_g22" equals the first built-in's, although
  // its transform is identity.
  return index < sources_.size() ? sources_[index] : default_;
}

std::int64_t StreamInput::get_source_index_by_id(const std::string& id) const {
  const auto found = std::ranges::find(sources_, id, &_MVLN_StreamSpace_::id);
  return found == sources_.end() ? -1 : found - sources_.begin();
}

std::int64_t StreamInput::get_source_index_by_name(const std::string& name) const {
  const auto found = std::ranges::find(sources_, name, &_MVLN_StreamSpace_::name);
  return found == sources_.end() ? -1 : found - sources_.begin();
}

}  // namespace morvalen::processor

namespace morvalen::fxplug {

namespace {

// An expandable space defined by the built-in display gamma, with identity LUTs.
_MVLN_StreamSpace_ gamma_space(std::string id, std::string name,
                               MVLN_StreamSpace_Type type = MVLN_StreamSpace_Type_Transform) {
  _MVLN_StreamSpace_ space;
  space.type = type;
  space.expandable = true;
  // Marking the function non-identity puts the gamma into use, while both LUTs stay the identity
  // stub from the default constructor.
  space.transform_func.is_identity = false;
  space.transform_func.cs_params.gamma = ocio::MORVALEN_MLUT_FC::gamma_parameters;
  space.id = std::move(id);
  space.name = std::move(name);
  return space;
}

_MVLN_StreamSpace_ cineon_space() {
  _MVLN_StreamSpace_ space = gamma_space("cineon_log", "Cineon Film Log");
  space.expandable = false;
  space.transform_lut.is_identity = false;
  space.transform_lut.forward = ocio::CineonLog::forward::lut::params;
  // The inverse LUT is disabled, with size 0 and no data, even though the LUT pair is flagged
  // non-identity.
  space.transform_lut.inverse = LutParams{false, 0, 0, nullptr};
  return space;
}

}  // namespace

StreamInput::StreamInput() {
  add(gamma_space("rec_709_g22", "Rec.709"));
  add(gamma_space("rec_2020_g22", "Rec.2020"));
  add(gamma_space("apple_gamma", "Apple Gamma 2.0"));
  // The order of the add calls fixes the indices: the gamma spaces are always 0 to 2, and the
  // camera space is 3 or 4 depending on whether the Cineon space was added.
  if (Defaults::is_aces_supported()) add(cineon_space());
  if (Defaults::is_camera_supported()) add(gamma_space("camera", "Choose Camera", MVLN_StreamSpace_Type_Camera));
}

}  // namespace morvalen::fxplug

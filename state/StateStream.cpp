// The preset file: the render state as a JSON document of its own, under the root key "state".
#include "state/StateStream.h"

#include <exception>
#include <ostream>
#include <sstream>
#include <string>

#include "common/StreamInput.h"

namespace morvalen {

Error State::store(std::ostream& out, const platform::User& user) const {
  try {
    State resolved(*this);
    const Error resolution = resolved.update(user, nullptr);
    std::ostringstream text;
    {
      cereal::JSONOutputArchive archive(text, states::json_archive_options());
      archive(cereal::make_nvp("state", resolved));
    }
    // The document is complete only once the archive is gone; only then does it reach the stream.
    const std::string document = std::move(text).str();
    out.write(document.data(), static_cast<std::streamsize>(document.size()));
    out.flush();
    if (!out) return Error(CommonError::not_accessible, "The preset file could not be written");
    return resolution;
  } catch (const std::exception& e) {
    return Error(CommonError::exception_caught, e.what());
  }
}

Error State::restore(std::istream& in, const platform::User& user,
                     const std::shared_ptr<processor::StreamInput>& list) {
  if (!list) return Error(CommonError::not_found, "No list of input spaces to restore the preset with");
  try {
    // Read into a copy, so that a document that fails part way changes nothing here.
    State read(*this);
    {
      states::JsonInputArchive archive(in);
      archive(read);  // the root's first member, whatever its name
    }
    states::expand_input_space(read.input, *list);
    assign_as_read(read);
  } catch (const std::exception& e) {
    return Error(CommonError::exception_caught, e.what());
  }
  return update(user, list);
}

}  // namespace morvalen

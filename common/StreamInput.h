#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/StreamSpace.h"

namespace morvalen::processor {

// A list of selectable stream spaces with a default member, which answers every look-up that
// matches no entry.
class StreamInput {
public:
  StreamInput() = default;

  // Appends a copy unless a source with the same id is present.
  bool add(const _MVLN_StreamSpace_& space);

  // The source at the index; the default member for any index at or beyond the list's end.
  virtual const _MVLN_StreamSpace_& get_source_by_index(std::uint64_t index) const;
  // The index of the first source whose id (name) equals the text, else -1.
  virtual std::int64_t get_source_index_by_id(const std::string& id) const;
  virtual std::int64_t get_source_index_by_name(const std::string& name) const;
  virtual ~StreamInput() = default;

  std::size_t sources_size() const { return sources_.size(); }
  const std::vector<_MVLN_StreamSpace_>& get_source() const { return sources_; }

private:
  _MVLN_StreamSpace_ default_;
  std::vector<_MVLN_StreamSpace_> sources_;
};

}  // namespace morvalen::processor

namespace morvalen::fxplug {

// The input colour spaces the plug-in offers, built from the Defaults flags of the moment.
class StreamInput : public processor::StreamInput {
public:
  StreamInput();
  ~StreamInput() override = default;
};

}  // namespace morvalen::fxplug

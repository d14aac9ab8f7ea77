#pragma once

#include <cstddef>
#include <string>

#include "common/Expected.h"
#include "fxplug/sdk/Data.h"

namespace morvalen::host {

namespace sdk = fxplug::sdk;

// Plug-in state documents are a few kilobytes; this bounds what a mistaken path can load.
inline constexpr std::size_t max_state_document_bytes = std::size_t{16} << 20;

// The plug-in state document at `path`, checked to decode before any frame is rendered. Refused
// (505) when it is not a regular file of at most 16 MB, or not a plug-in state: the message says
// what is wrong in the host's own words, never in the JSON library's, and where: the line at
// which the text stops being JSON, or the path of the member that is missing or holds a value of
// the wrong kind ("value0.render_conf.print_options.exposure should be a number, not a string").
expected<sdk::DataRef> read_state_document(const std::string& path);

}  // namespace morvalen::host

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
// what is wrong in the host's own words, never in the JSON library's.
expected<sdk::DataRef> read_state_document(const std::string& path);

// Why a state document could not be decoded, from the reader's exception text: a missing member
// by its name, a value of the wrong kind by the kind it should be.
std::string state_refusal_reason(const std::string& exception_text);

}  // namespace morvalen::host

#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why a plug-in state document does not read, said in the host's words and where in the document.
namespace morvalen::host {

// What reading the document as a plug-in state throws: nothing when it reads, an empty text for
// anything that is no std::exception.
std::optional<std::string> read_failure(std::string_view document);

// Why the document failed to read with `failure`, naming the place in it where the reader knows
// it: where the text stops parsing, or the member that is missing or holds a value of the
// wrong kind, its names escaped (common/EscapedText.h). Falls back on the reader's complaint alone. Runs only after a
// failure: it reads the document again, and a written state with each of the document's departures from it.
std::string refusal_reason(std::string_view document, const std::string& failure);

}  // namespace morvalen::host

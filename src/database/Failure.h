#pragma once

#include <string>

namespace morvalen::platform::database {

// The exception being handled, as the storages report it: the text of a standard exception
// ("unknown" when it has none), or "unknown" with `standard` false for anything else. SQLite's
// words may quote the database file (the names in a damaged schema): the text is escaped
// (common/EscapedText.h). Call only inside a catch block.
struct Failure {
  std::string text;
  bool standard = true;
};
Failure current_failure();

}  // namespace morvalen::platform::database

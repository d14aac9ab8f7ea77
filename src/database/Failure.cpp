/*
 * Classifies the in-flight exception by rethrowing it inside try and catching standard exceptions
 * before everything else.
 */
#include "src/database/Failure.h"

#include <exception>

#include "common/EscapedText.h"

namespace morvalen::platform::database {

Failure current_failure() {
  try {
    throw;
  } catch (const std::exception& e) {
    const std::string text = escaped_text(e.what());
    return {text.empty() ? "unknown" : text, true};
  } catch (...) {
    return {"unknown", false};
  }
}

}  // namespace morvalen::platform::database

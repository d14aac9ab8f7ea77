#include "src/database/Failure.h"

#include <exception>

namespace morvalen::platform::database {

Failure current_failure() {
  try {
    throw;
  } catch (const std::exception& e) {
    const std::string text = e.what();
    return {text.empty() ? "unknown" : text, true};
  } catch (...) {
    return {"unknown", false};
  }
}

}  // namespace morvalen::platform::database

#include "fxplug/sdk/Error.h"

namespace morvalen::fxplug::sdk {

std::string FxError::localized_description() const {
  const auto found = user_info.find(NSLocalizedDescriptionKey);
  return found == user_info.end() ? std::string{} : found->second;
}

FxError make_error(ErrorCode code, std::string description) {
  FxError error{std::string(FxPlugErrorDomain), static_cast<int>(code), {}};
  error.user_info.emplace(std::string(NSLocalizedDescriptionKey), std::move(description));
  return error;
}

}  // namespace morvalen::fxplug::sdk

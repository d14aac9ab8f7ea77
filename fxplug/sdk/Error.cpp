/*
 * Builds failures for the host and reads their user-info entries by key. Reading an entry that is
 * absent gives empty text instead of an error.
 */
#include "fxplug/sdk/Error.h"

namespace morvalen::fxplug::sdk {

namespace {

std::string entry(const FxError& error, std::string_view key) {
  const auto found = error.user_info.find(key);
  return found == error.user_info.end() ? std::string{} : found->second;
}

}  // namespace

std::string FxError::localized_description() const { return entry(*this, NSLocalizedDescriptionKey); }

std::string FxError::localized_failure_reason() const { return entry(*this, NSLocalizedFailureReasonErrorKey); }

FxError make_error(ErrorCode code, std::string description) {
  // user_info starts empty here, so the description added next is the failure's only entry.
  FxError error{std::string(FxPlugErrorDomain), static_cast<int>(code), {}};
  error.user_info.emplace(std::string(NSLocalizedDescriptionKey), std::move(description));
  return error;
}

}  // namespace morvalen::fxplug::sdk

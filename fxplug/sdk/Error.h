#pragma once

#include <map>
#include <string>
#include <string_view>

namespace morvalen::fxplug::sdk {

// The domain of every failure the service reports to the host.
inline constexpr std::string_view FxPlugErrorDomain = "FxPlugErrorDomain";
// The user-info key of a failure's description.
inline constexpr std::string_view NSLocalizedDescriptionKey = "NSLocalizedDescriptionKey";
// The user-info key of why it failed, when that is known apart from what failed.
inline constexpr std::string_view NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReasonErrorKey";

// The codes the service reports.
enum class ErrorCode : int {
  invalid_plugin_state = 5,            // the plug-in state or the images of a render are unusable
  api_unavailable = 14,                // the host gave no object for a required protocol
  failed = 32,                         // an operation failed; the description names it
  parameter_api_unavailable = 100000,  // a parameter protocol is missing for a call
};

// A failure as the host receives it: domain, code and the user-info entries.
struct FxError {
  std::string domain;
  int code = 0;
  std::map<std::string, std::string, std::less<>> user_info;

  // The NSLocalizedDescriptionKey entry, empty when there is none.
  std::string localized_description() const;
  // The NSLocalizedFailureReasonErrorKey entry, empty when there is none.
  std::string localized_failure_reason() const;
};

// A failure in FxPlugErrorDomain with exactly one user-info entry: the description.
FxError make_error(ErrorCode code, std::string description);

}  // namespace morvalen::fxplug::sdk

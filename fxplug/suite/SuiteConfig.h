#pragma once

#include <string>

namespace morvalen::fxplug {

// The product configuration of a suite: who the plug-in is, and the switches that shape what it
// offers. A plain value, copied whole.
struct SuiteConfig {
  std::string container;           // bundle identifier; names the user's storage folder
  std::string previous_container;  // bundle identifier of the previous version
  std::string title;               // product title, handed to the auxiliary applications
  std::string display_title;
  std::string host;
  bool print_media = false;     // false: the profile manager is told to leave print media out
  bool check_profiles = false;  // true: the "Options" group with the "Check profiles" button
  bool aces_supported = false;

  friend bool operator==(const SuiteConfig&, const SuiteConfig&) = default;
};

}  // namespace morvalen::fxplug

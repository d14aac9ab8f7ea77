#pragma once

#include <string>

// Paths inside the bundle that holds the plug-in. Each is empty when it cannot be found.
namespace morvalen::device {
// The shader library file: resource "default_x86_64" of type "metallib".
std::string get_lib_path();
}  // namespace morvalen::device

namespace morvalen {
// The bundle's root folder.
std::string get_installation_path();
}  // namespace morvalen

namespace morvalen::fxplug {
// The auxiliary executables "Stockhaul.app" and "Cubewright.app".
std::string get_fetcher_path();
std::string get_cubewright_path();
}  // namespace morvalen::fxplug

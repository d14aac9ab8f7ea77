#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace morvalen::fxplug::sdk {

// A number of the property dictionary: made from a boolean or from an unsigned integer.
using PropertyNumber = std::variant<bool, std::uint64_t>;

// The plug-in properties the host asks for, in the order the plug-in gives them.
using PropertyDictionary = std::vector<std::pair<std::string, PropertyNumber>>;

}  // namespace morvalen::fxplug::sdk

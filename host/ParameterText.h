#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/ParameterStore.h"

// Parameters as a user names and writes them on the command line.
namespace morvalen::host {

// A parameter found by its id ("1002") or its name, in any case: "Exposure", or after its
// effect's name, "Film Undula/Exposure", where both effects have one ("Gate Weave/Profile id"
// too, which lies outside the effect's group). The error says what is missing or which
// parameters a name could mean, by the names after their effects' and by their ids.
std::optional<ParameterDescription> find_parameter(const std::vector<ParameterDescription>& parameters,
                                                   const std::string& name, std::string& error);

// A value of the parameter's kind read from text: on/off (also true/false, yes/no, 1/0) for a
// checkbox, a whole number for an integer slider, a number for a float slider, an entry or its
// index for a pop-up, "x,y" for a point, any text for a text field. Numbers must lie in the
// parameter's range. Groups, buttons and custom parameters take no value.
std::optional<ParameterValue> parse_parameter_value(const ParameterDescription& parameter, const std::string& text,
                                                    std::string& error);

// The "Profile" pop-up of an effect named like "Film Undula" (any case; spaces, "-" and "_"
// ignored) and the index of its entry named `preset` (any case).
struct PresetChoice {
  sdk::ParameterID popup = 0;
  int index = 0;
};
std::optional<PresetChoice> find_preset(const std::vector<ParameterDescription>& parameters, const std::string& effect,
                                        const std::string& preset, std::string& error);

// One line per parameter: id, name (after its effect's), kind, range, default; pop-ups list
// their entries.
std::string describe_parameters(const std::vector<ParameterDescription>& parameters);

}  // namespace morvalen::host

// The command-line host's road from text to the plug-in state: NUL bytes split the input into
// arguments; the `--preset EFFECT=NAME` and `--set PARAMETER=VALUE` of an accepted command line
// are found among the effect's parameters, read as values, given to a fresh effect instance in
// the host's order (presets, then settings), and the plug-in state is asked at two times.
//   - A refused preset or setting says why.
//   - A value read from text has the parameter's kind and lies in its range; the host's store
//     takes it and the effect accepts the change.
//   - The plug-in state is given at every time, reads back, and holds only finite numbers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "host/CommandLine.h"
#include "host/Driver.h"
#include "host/ParameterText.h"
#include "support/Harness.h"
#include "support/StateFields.h"
#include "support/TempHome.h"

namespace {

namespace fuzz = morvalen::fuzz;
namespace host = morvalen::host;
namespace sdk = morvalen::fxplug::sdk;

void check_value(const host::ParameterDescription& parameter, const host::ParameterValue& value,
                 const std::string& text) {
  const std::string where = parameter.name + " = " + text;
  fuzz::require(host::holds_kind(value, parameter.kind), "a value read from text has its parameter's kind", where);
  const auto inside = [&](double number) {
    return number >= std::min(parameter.parameter_min, parameter.parameter_max) &&
           number <= std::max(parameter.parameter_min, parameter.parameter_max);
  };
  if (parameter.kind == host::ParameterKind::float_slider) {
    fuzz::require(inside(std::get<double>(value)), "a float read from text lies in its range", where);
  } else if (parameter.kind == host::ParameterKind::int_slider) {
    fuzz::require(inside(std::get<int>(value)), "an integer read from text lies in its range", where);
  } else if (parameter.kind == host::ParameterKind::popup_menu) {
    const int index = std::get<int>(value);
    fuzz::require(index >= 0 && static_cast<std::size_t>(index) < parameter.entries.size(),
                  "a pop-up entry read from text is one of its entries", where);
  } else if (parameter.kind == host::ParameterKind::point) {
    const auto& point = std::get<host::Point>(value);
    fuzz::require(std::isfinite(point.x) && std::isfinite(point.y), "a point read from text is finite", where);
  }
}

void set(host::Driver& driver, sdk::ParameterID id, host::ParameterValue value, const std::string& what) {
  const auto changed = driver.set_parameter(id, std::move(value));
  fuzz::require(changed.has_value(), "the effect takes a value read from text",
                what + (changed ? "" : ": " + changed.error().localized_description()));
}

// Applies the presets, then the settings, as the command-line host does; false when one is
// refused.
bool apply(host::Driver& driver, const host::CommandLine& line) {
  const auto parameters = driver.store().parameters();
  std::string error;
  for (const auto& [effect, name] : line.presets) {
    const auto choice = host::find_preset(parameters, effect, name, error);
    if (!choice) {
      fuzz::require(!error.empty(), "a refused preset says why", effect + "=" + name);
      return false;
    }
    set(driver, choice->popup, choice->index, "--preset " + effect + "=" + name);
  }
  for (const auto& [id, text] : line.settings) {
    const auto parameter = host::find_parameter(parameters, id, error);
    if (!parameter) {
      fuzz::require(!error.empty(), "a refused parameter name says why", id);
      return false;
    }
    auto value = host::parse_parameter_value(*parameter, text, error);
    if (!value) {
      fuzz::require(!error.empty(), "a refused value says why", id + "=" + text);
      return false;
    }
    check_value(*parameter, *value, text);
    set(driver, parameter->id, std::move(*value), "--set " + id + "=" + text);
  }
  return true;
}

void check_state(host::Driver& driver, sdk::CMTime time) {
  const auto blob = driver.plugin_state(time);
  fuzz::require(blob.has_value(), "the effect gives its state at every time",
                blob ? "" : blob.error().localized_description());
  morvalen::fxplug::PluginState state;
  try {
    state.read_from_buffer(blob->get());
  } catch (const std::exception& failure) {
    fuzz::fail("the effect's state reads back", failure.what());
  }
  morvalen::test::for_each_field(
      static_cast<const morvalen::State&>(state), [](const std::string& path, const auto& leaf) {
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(leaf)>>) {
          fuzz::require(std::isfinite(leaf), "the effect's state holds finite numbers", path);
        }
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const morvalen::test::TempHome home;
  host::UsageError usage;
  const auto line = host::parse_command_line(fuzz::split_arguments(fuzz::text_of(data, size)), usage);
  if (!line || (line->presets.empty() && line->settings.empty())) return 0;

  host::Driver driver;
  if (!apply(driver, *line)) return 0;
  check_state(driver, sdk::make_time(0, 24));
  check_state(driver, sdk::make_time(37, 24));
  return 0;
}

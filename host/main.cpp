// The command-line host: renders images, numbered sequences or the built-in test frame through
// the film-look effect, driving the plug-in exactly as a video editor does.
//
//   morvalen-host [options] [INPUT...] -o OUTPUT      (morvalen-host --help lists the options)
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "host/CommandLine.h"
#include "host/Driver.h"
#include "host/FramePlan.h"
#include "host/FrameRenderer.h"
#include "host/ImageFiles.h"
#include "host/ParameterText.h"

namespace {

using namespace morvalen;
using namespace morvalen::host;

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
// Plug-in state documents are a few kilobytes; this bounds what a mistaken path can load.
constexpr std::size_t max_state_file_bytes = std::size_t{16} << 20;

int usage_error(const std::string& message) {
  std::fprintf(stderr, "morvalen-host: %s\n%s", message.c_str(), usage_text);
  return exit_usage;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "morvalen-host: %s\n", message.c_str());
  return exit_failure;
}

// Applies the presets, then the settings, each reported to the effect as a change.
int apply_parameters(Driver& driver, const CommandLine& line) {
  const auto parameters = driver.store().parameters();
  std::string error;
  for (const auto& [effect, name] : line.presets) {
    const auto choice = find_preset(parameters, effect, name, error);
    if (!choice) return usage_error(error);
    if (auto set = driver.set_parameter(choice->popup, choice->index); !set) {
      return failure("--preset " + effect + "=" + name + ": " + set.error().localized_description());
    }
  }
  for (const auto& [id, text] : line.settings) {
    const auto parameter = find_parameter(parameters, id, error);
    if (!parameter) return usage_error(error);
    auto value = parse_parameter_value(*parameter, text, error);
    if (!value) return usage_error(error);
    if (auto set = driver.set_parameter(parameter->id, std::move(*value)); !set) {
      return failure("--set " + id + "=" + text + ": " + set.error().localized_description());
    }
  }
  return 0;
}

// The state document of --state, checked to decode before any frame is rendered.
expected<sdk::DataRef> read_state_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return unexpected_error(bytes.error());
  if (bytes->size() > max_state_file_bytes) {
    return unexpected_error(
        Error(CommonError::not_accessible, error_string("State file %s is larger than 16 MB", path.c_str())));
  }
  auto data = sdk::Data::with_bytes(bytes->data(), bytes->size());
  try {
    fxplug::PluginState check;
    check.read_from_buffer(data.get());
  } catch (const std::exception& error) {
    return unexpected_error(Error(CommonError::not_accessible, error_string("State file %s is not a plug-in state: %s",
                                                                            path.c_str(), error.what())));
  }
  return data;
}

unsigned thread_count(const CommandLine& line, std::size_t frames) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = line.threads.value_or(std::min(cores, 16u));
  return static_cast<unsigned>(std::min<std::size_t>(wanted, frames));
}

int run(const CommandLine& line) {
  const auto format = output_format_of(line.output);
  if (!line.list_params && !format) return usage_error("the output must be a .png, .tif, .tiff or .exr file");

  Driver driver;
  if (line.list_params) {
    std::fputs(describe_parameters(driver.store().parameters()).c_str(), stdout);
    return 0;
  }
  if (const int status = apply_parameters(driver, line)) return status;

  RenderSettings settings;
  settings.format = *format;
  settings.progress = line.quiet ? nullptr : stderr;
  if (!line.state_file.empty()) {
    auto state = read_state_file(line.state_file);
    if (!state) return failure(state.error().message());
    settings.fixed_state = std::move(*state);
  }
  PlanError plan_error;
  const auto jobs = plan_frames(line, plan_error);
  if (!jobs) return plan_error.status == exit_usage ? usage_error(plan_error.message) : failure(plan_error.message);
  settings.threads = thread_count(line, jobs->size());

  if (const auto failed = render_frames(driver, *jobs, settings)) {
    const std::string source = failed->job.input.empty() ? "the built-in test frame" : failed->job.input;
    return failure("frame " + std::to_string(failed->job.number) + " (" + source + "): " + failed->reason);
  }
  if (!line.quiet) {
    if (jobs->size() == 1) {
      std::printf("wrote %s\n", jobs->front().output.c_str());
    } else {
      std::printf("wrote %zu frames, %s to %s\n", jobs->size(), jobs->front().output.c_str(),
                  jobs->back().output.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  UsageError usage;
  const auto line = parse_command_line(arguments, usage);
  if (!line) return usage_error(usage.message);
  if (line->help) {
    std::fputs(help_text, stdout);
    return 0;
  }
  if (line->version) {
    std::puts("morvalen-host " MORVALEN_VERSION);
    return 0;
  }
  try {
    return run(*line);
  } catch (const std::exception& error) {
    return failure(error.what());
  }
}

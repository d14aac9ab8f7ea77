// The command-line host: renders images, numbered sequences or the built-in test frame through
// the film-look effect, driving the plug-in exactly as a video editor does.
//
//   morvalen-host [options] [INPUT...] -o OUTPUT      (morvalen-host --help lists the options)
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/OutOfMemory.h"
#include "common/ThreadNotStarted.h"
#include "fxplug/effects/PluginState.h"
#include "gpu/MemoryException.h"
#include "host/CommandLine.h"
#include "host/Driver.h"
#include "host/FramePlan.h"
#include "host/FrameRenderer.h"
#include "host/ImageFiles.h"
#include "host/InstructionSets.h"
#include "host/MemoryBudget.h"
#include "host/OutputFile.h"
#include "host/ParameterText.h"
#include "host/StateDocument.h"
#include "host/UsableCpus.h"

namespace {

using namespace morvalen;
using namespace morvalen::host;

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The compute functions are compiled for instruction sets beyond the baseline and die of an
// illegal instruction on a processor without them. This runs before the program's other
// constructors and static initialisers (101 is the first priority a program may take) and
// refuses such a processor at once. Only the shared libraries' initialisers come earlier, and
// those are built for the baseline.
[[gnu::constructor(101)]] void refuse_processor_without_required_instruction_sets() {
  const InstructionSetNames missing = missing_instruction_sets(running_instruction_sets());
  if (missing.text[0] == '\0') return;
  std::fprintf(stderr, "morvalen-host: this processor lacks %s: morvalen-host needs an x86-64 processor with %s\n",
               missing.text, required_instruction_sets);
  std::_Exit(exit_failure);
}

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

unsigned thread_count(const CommandLine& line, std::size_t frames) {
  const unsigned wanted = line.threads.value_or(std::min(usable_cpus(), 16u));
  return static_cast<unsigned>(std::min<std::size_t>(wanted, frames));
}

// Reports what ended the host outside any frame, naming a shortage of memory or threads. It
// allocates nothing: memory may be what ran out.
int failure_outside_frames(const std::exception& error) {
  if (tells_of_thread_not_started(error)) {
    std::fprintf(stderr, "morvalen-host: %.*s\n", static_cast<int>(thread_not_started.size()), thread_not_started.data());
  } else if (texture::ran_out_of_memory(error)) {
    std::fprintf(stderr, "morvalen-host: the frames could not be set up (%.*s)\n",
                 static_cast<int>(memory_ran_short.size()), memory_ran_short.data());
  } else {
    std::fprintf(stderr, "morvalen-host: %s\n", error.what());
  }
  return exit_failure;
}

int run(const CommandLine& line) {
  if (line.list_params) {
    Driver driver;
    std::fputs(describe_parameters(driver.store().parameters()).c_str(), stdout);
    return 0;
  }
  const auto format = output_format_of(line.output);
  if (!format) return usage_error("the output must be a .png, .tif, .tiff or .exr file");

  // Everything that can be refused without the effect is, before the effect starts.
  RenderSettings settings;
  settings.format = *format;
  settings.progress = line.quiet ? nullptr : stderr;
  settings.memory_budget = line.memory_megabytes ? *line.memory_megabytes << 20 : default_memory_budget();
  settings.overwrite = line.overwrite;
  if (!line.state_file.empty()) {
    auto state = read_state_document(line.state_file);
    if (!state) return failure(state.error().message());
    settings.fixed_state = std::move(*state);
  }
  PlanError plan_error;
  const auto plan = plan_frames(line, plan_error);
  if (!plan) return plan_error.status == exit_usage ? usage_error(plan_error.message) : failure(plan_error.message);
  // Shown even when quiet: frames the user may expect are left out.
  for (const auto& note : plan->notes) std::fprintf(stderr, "morvalen-host: note: %s\n", note.c_str());
  const auto& jobs = plan->jobs;

  // Before the effect and the render start threads of their own, which inherit the blocked signals.
  remove_temporaries_on_signals();
  Driver driver;
  if (const int status = apply_parameters(driver, line)) return status;
  settings.threads = thread_count(line, jobs.size());

  if (const auto failed = render_frames(driver, jobs, settings)) {
    const std::string source = failed->job.input.empty() ? "the built-in test frame" : failed->job.input;
    return failure("frame " + std::to_string(failed->job.number) + " (" + source + "): " + failed->reason);
  }
  if (!line.quiet) {
    if (jobs.size() == 1) {
      std::printf("wrote %s\n", jobs.front().output.c_str());
    } else {
      std::printf("wrote %zu frames, %s to %s\n", jobs.size(), jobs.front().output.c_str(), jobs.back().output.c_str());
    }
  }
  return 0;
}

// The run's status, once what it printed on the standard output has reached it. Output cut
// short there (at the file-size limit, whose signal the host ignores, or on a full disk) is
// reported, and fails a run that had succeeded. It allocates nothing: memory may be what ran out.
int with_standard_output_written(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "morvalen-host: the standard output could not be written%s%s\n", flushed ? "" : ": ",
               flushed ? "" : std::strerror(error));
  return status != 0 ? status : exit_failure;
}

int run_command_line(int argc, char** argv) {
  try {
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
    return run(*line);
  } catch (const std::exception& error) {
    return failure_outside_frames(error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is written and any thread starts.
  fail_writes_beyond_file_size_limit();
  return with_standard_output_written(run_command_line(argc, argv));
}

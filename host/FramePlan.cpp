#include "host/FramePlan.h"

#include <sys/stat.h>

#include <set>

namespace morvalen::host {

namespace {

constexpr std::int64_t max_sequence_frames = 1000000;

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The numbered files of one input sequence.
bool add_sequence(const std::string& pattern, const CommandLine& line, std::vector<FrameJob>& jobs, PlanError& error) {
  std::int64_t first = 0;
  if (line.start) {
    first = *line.start;
  } else if (!exists(*numbered_path(pattern, 0))) {
    first = 1;
  }
  const std::size_t before = jobs.size();
  if (line.end && *line.end - first >= max_sequence_frames) {
    error = {2, "a sequence holds at most " + std::to_string(max_sequence_frames) + " frames"};
    return false;
  }
  if (line.end) {
    for (std::int64_t number = first; number <= *line.end; ++number) {
      jobs.push_back({number, *numbered_path(pattern, number), {}});
    }
  } else {
    for (std::int64_t number = first;; ++number) {
      std::string path = *numbered_path(pattern, number);
      if (!exists(path)) break;
      jobs.push_back({number, std::move(path), {}});
    }
  }
  if (jobs.size() == before) {
    error = {1, "no frame of " + pattern + " exists from number " + std::to_string(first)};
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<FrameJob>> plan_frames(const CommandLine& line, PlanError& error) {
  std::vector<FrameJob> jobs;
  if (line.inputs.empty()) {
    for (std::int64_t number = 1; number <= line.frames.value_or(1); ++number) jobs.push_back({number, {}, {}});
  }
  for (const auto& input : line.inputs) {
    if (looks_like_pattern(input)) {
      if (!add_sequence(input, line, jobs, error)) return std::nullopt;
    } else {
      jobs.push_back({static_cast<std::int64_t>(jobs.size()) + 1, input, {}});
    }
  }

  const bool numbered = looks_like_pattern(line.output);
  if (!numbered && jobs.size() > 1) {
    error = {2, "several frames need a numbered OUTPUT such as out.%04d.png"};
    return std::nullopt;
  }
  std::set<std::string> inputs, outputs;
  for (const auto& job : jobs) inputs.insert(job.input);
  for (auto& job : jobs) {
    job.output = numbered ? *numbered_path(line.output, job.number) : line.output;
    if (!outputs.insert(job.output).second) {
      error = {2, "two frames would be written to " + job.output};
      return std::nullopt;
    }
    if (inputs.contains(job.output)) {
      error = {2, "the output " + job.output + " is also an input"};
      return std::nullopt;
    }
  }
  if (!line.overwrite) {
    for (const auto& job : jobs) {
      if (exists(job.output)) {
        error = {1, job.output + " exists: add -y to overwrite it"};
        return std::nullopt;
      }
    }
  }
  return jobs;
}

}  // namespace morvalen::host

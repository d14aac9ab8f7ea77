#include "host/FramePlan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "host/FileIdentity.h"

namespace morvalen::host {

namespace {

constexpr std::int64_t max_sequence_frames = 1000000;

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The smallest number above `after` whose file of the pattern lies in the pattern's folder; the
// folder is listed once, so a gap of any length is seen. Nothing when the number field is in
// the folder part or the folder cannot be listed.
std::optional<std::int64_t> next_number_after(const std::string& pattern, std::int64_t after) {
  const PathParts parts = split_path(pattern);
  const auto folder = plain_path(parts.folder);
  if (!folder) return std::nullopt;
  DIR* listing = ::opendir(folder->c_str());
  if (listing == nullptr) return std::nullopt;
  // The field starts where the names of two numbers of different digits part.
  const std::string zero = *numbered_path(parts.name, 0), nines = *numbered_path(parts.name, 999999999);
  const auto digits_start = static_cast<std::size_t>(std::ranges::mismatch(zero, nines).in1 - zero.begin());
  std::optional<std::int64_t> next;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() <= digits_start) continue;
    std::size_t end = digits_start;
    std::int64_t number = 0;
    while (end < name.size() && end - digits_start < 10 && name[end] >= '0' && name[end] <= '9') {
      number = number * 10 + (name[end++] - '0');
    }
    if (end == digits_start || number <= after || (next && number >= *next)) continue;
    if (numbered_path(parts.name, number) == name) next = number;
  }
  ::closedir(listing);
  return next;
}

// The numbered files of one input sequence. Without --end it runs up to the first missing
// number; where later files exist, a note (or, with none before the gap, the error) names the
// first of them and the --start that renders from it.
bool add_sequence(const std::string& pattern, const CommandLine& line, FramePlan& plan, PlanError& error) {
  std::int64_t first = 0;
  if (line.start) {
    first = *line.start;
  } else if (!exists(*numbered_path(pattern, 0))) {
    first = 1;
  }
  auto& jobs = plan.jobs;
  const std::size_t before = jobs.size();
  // Only a first number found here can lie after --end: a given --start after it is refused with
  // the command line.
  if (line.end && *line.end < first) {
    error = {2, "--end " + std::to_string(*line.end) + " is before the first frame of " + pattern + ", number " +
                    std::to_string(first)};
    return false;
  }
  if (line.end && *line.end - first >= max_sequence_frames) {
    error = {2, "a sequence holds at most " + std::to_string(max_sequence_frames) + " frames"};
    return false;
  }
  if (line.end) {
    for (std::int64_t number = first; number <= *line.end; ++number) {
      jobs.push_back({number, *numbered_path(pattern, number), {}});
    }
  } else {
    std::int64_t number = first;
    for (;; ++number) {
      std::string path = *numbered_path(pattern, number);
      if (!exists(path)) break;
      jobs.push_back({number, std::move(path), {}});
    }
    if (jobs.size() != before) {
      if (const auto next = next_number_after(pattern, number)) {
        plan.notes.push_back("the sequence " + pattern + " stops at frame " + std::to_string(number - 1) + ": " +
                             *numbered_path(pattern, number) + " is missing, yet later frames exist from " +
                             *numbered_path(pattern, *next) + "; render them with --start " + std::to_string(*next));
      }
    }
  }
  if (jobs.size() == before) {
    std::string message = "no frame of " + pattern + " exists from number " + std::to_string(first);
    if (const auto next = next_number_after(pattern, first)) {
      message += "; frames exist from " + *numbered_path(pattern, *next) + ": render them with --start " +
                 std::to_string(*next);
    }
    error = {1, std::move(message)};
    return false;
  }
  return true;
}

// An output folder that cannot take the files: checked once per folder before anything renders.
std::optional<std::string> folder_problem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return "the output folder " + folder + " does not exist";
  if (!S_ISDIR(info.st_mode)) return "the output folder " + folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "the output folder " + folder + " cannot be written";
  return std::nullopt;
}

// Refuses outputs that would replace a file the run reads (an input, or the state document),
// however either is spelt, and outputs that lead to one place twice.
bool check_outputs_against_inputs(const std::vector<FrameJob>& jobs, const std::string& state_file, PlanError& error) {
  std::map<EntryIdentity, std::string> input_entries;
  std::map<FileIdentity, std::string> input_files;
  const auto add_input = [&](const std::string& path) {
    input_entries.emplace(entry_identity(path), path);
    if (const auto file = file_identity(path)) input_files.emplace(*file, path);
  };
  for (const auto& job : jobs) {
    if (!job.input.empty()) add_input(job.input);
  }
  if (!state_file.empty()) add_input(state_file);
  std::set<EntryIdentity> outputs;
  for (const auto& job : jobs) {
    const EntryIdentity entry = entry_identity(job.output);
    std::optional<std::string> input;
    if (const auto found = input_entries.find(entry); found != input_entries.end()) input = found->second;
    if (const auto file = file_identity(job.output); !input && file) {
      if (const auto found = input_files.find(*file); found != input_files.end()) input = found->second;
    }
    if (input) {
      const bool state = *input == state_file;
      error = {2, *input == job.output
                      ? "the output " + job.output + " is also " + (state ? "the --state document" : "an input")
                      : "the output " + job.output + " is " + (state ? "the --state document " : "the input ") +
                            *input + " by another name"};
      return false;
    }
    if (!outputs.insert(entry).second) {
      error = {2, "two frames would be written to " + job.output};
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<FramePlan> plan_frames(const CommandLine& line, PlanError& error) {
  FramePlan plan;
  auto& jobs = plan.jobs;
  if (line.inputs.empty()) {
    for (std::int64_t number = 1; number <= line.frames.value_or(1); ++number) jobs.push_back({number, {}, {}});
  }
  for (const auto& input : line.inputs) {
    if (looks_like_pattern(input)) {
      if (!add_sequence(input, line, plan, error)) return std::nullopt;
    } else {
      jobs.push_back({static_cast<std::int64_t>(jobs.size()) + 1, *plain_path(input), {}});
    }
  }

  const bool numbered = looks_like_pattern(line.output);
  if (!numbered && jobs.size() > 1) {
    error = {2, "several frames need a numbered OUTPUT such as out.%04d.png"};
    return std::nullopt;
  }
  for (auto& job : jobs) job.output = numbered ? *numbered_path(line.output, job.number) : *plain_path(line.output);
  if (!check_outputs_against_inputs(jobs, line.state_file, error)) return std::nullopt;

  std::set<std::string> folders;
  for (const auto& job : jobs) {
    const std::string folder = split_path(job.output).folder;
    if (!folders.insert(folder).second) continue;
    if (const auto problem = folder_problem(folder)) {
      error = {1, *problem};
      return std::nullopt;
    }
  }
  for (const auto& job : jobs) {
    struct stat info {};
    if (::stat(job.output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      error = {1, "the output " + job.output + " is a folder"};
      return std::nullopt;
    }
    if (!line.overwrite && exists(job.output)) {
      error = {1, job.output + " exists: add -y to overwrite it"};
      return std::nullopt;
    }
  }
  return plan;
}

}  // namespace morvalen::host

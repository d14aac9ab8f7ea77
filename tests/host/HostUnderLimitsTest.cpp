// The command-line host on a machine short of memory or threads, run as a program under limits
// on the address space it may map, on the threads its user may have and on the size of the files
// it may write. Every run either exits 0 having written the frames an unlimited run writes, byte
// for byte, or exits 1 with a line that names the cause (memory, a thread that could not be
// started, the file that would pass the limit) and leaves no frame of its own behind; none ends by
// a signal. Renders are compared byte for byte, so the states used keep film undula, gate weave
// and film damage off.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "support/ChildProcess.h"
#include "support/OpenExrWriting.h"
#include "support/SanitizedAllocator.h"
#include "support/TempDir.h"
#include "tests/host/HostRun.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t megabyte = rlim_t{1} << 20;
// Runs of the host that may run side by side.
constexpr std::size_t runs_at_once = 4;
// User ids that Debian assigns to no one (65000 to 65533): each run under a limit on threads as
// the superuser becomes one of its own.
constexpr uid_t first_unassigned_user = 65000;

// The words with which the host names a shortage.
constexpr const char* shortage_words[] = {"(the machine ran out of memory)",
                                          "the machine ran short of memory or threads"};

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_state(const fxplug::PluginState& state, const fs::path& path) {
  fxplug::sdk::DataRef blob;
  ASSERT_TRUE(state.write_to_buffer(blob));
  std::ofstream(path, std::ios::binary) << blob->view();
}

// What a limited run did, as the rule above sorts it.
enum class Outcome { written, cause_named, wrong_frame, signal, unnamed_failure };

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::written:
      return "exit 0, the same bytes";
    case Outcome::cause_named:
      return "exit 1, the cause named";
    case Outcome::wrong_frame:
      return "exit 0, a wrong or missing frame";
    case Outcome::signal:
      return "ended by a signal";
    case Outcome::unnamed_failure:
      return "a failure that names no cause, or leaves a file behind";
  }
  return "";
}

// One run of the host in a folder of its own, with its limits: its arguments but the output, the
// output's name in that folder (a pattern for a sequence), the frames it writes there and what an
// unlimited run writes under those names; the words of which a failure must hold one.
struct LimitedRun {
  std::string label;
  fs::path program = MORVALEN_HOST_BINARY;
  std::vector<std::string> arguments;
  std::string output;
  std::vector<std::string> frames;
  std::vector<std::vector<std::uint8_t>> expected;
  std::vector<std::string> failure_words{std::begin(shortage_words), std::end(shortage_words)};
  test::ChildSetup setup;
  fs::path folder;
  int wait_status = 0;
  bool started = false;
};

// A folder that the host, also when it runs as another user, can read and write in.
fs::path open_folder(const fs::path& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all);
  return path;
}

// A file that any user can read.
void open_file(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A copy of the host's bundle in `folder`, which any user can run wherever the build lies; the
// copied host.
fs::path bundle_copy(const fs::path& folder) {
  const fs::path host = MORVALEN_HOST_BINARY;
  const fs::path bundle = host.parent_path().parent_path().parent_path();
  const fs::path copy = folder / bundle.filename();
  fs::copy(bundle, copy, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                                      fs::perms::group_exec,
                    fs::perm_options::add);
  }
  return copy / fs::relative(host, bundle);
}

std::vector<std::string> run_arguments(const LimitedRun& run) {
  std::vector<std::string> arguments{run.program.string(), "-q"};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  arguments.push_back("-o");
  arguments.push_back((run.folder / run.output).string());
  return arguments;
}

// Runs every run, at most `at_once` at a time, and waits for all.
void run_all(std::vector<LimitedRun>& runs, std::size_t at_once) {
  std::map<pid_t, LimitedRun*> running;
  const auto wait_one = [&] {
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done < 0) {
      running.clear();  // no child left to wait for: those not waited for count as not started
      return;
    }
    if (const auto found = running.find(done); found != running.end()) {
      found->second->wait_status = status;
      found->second->started = true;
      running.erase(found);
    }
  };
  for (LimitedRun& run : runs) {
    while (running.size() >= at_once) wait_one();
    run.setup.out_path = (run.folder / "stdout.txt").string();
    run.setup.err_path = (run.folder / "stderr.txt").string();
    const pid_t child = test::start_child(run_arguments(run), run.setup);
    if (child > 0) running.emplace(child, &run);
  }
  while (!running.empty()) wait_one();
}

// The first line of the host's own on its standard error, or nothing.
std::string host_line(const LimitedRun& run) {
  std::ifstream err(run.folder / "stderr.txt");
  std::string line;
  while (std::getline(err, line)) {
    if (line.starts_with("morvalen-host: ")) return line;
  }
  return {};
}

Outcome outcome_of(const LimitedRun& run) {
  if (!run.started) return Outcome::unnamed_failure;
  if (!WIFEXITED(run.wait_status)) return Outcome::signal;
  const int status = WEXITSTATUS(run.wait_status);
  std::size_t written = 0, same = 0;
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    if (!fs::exists(run.folder / run.frames[i])) continue;
    ++written;
    if (file_bytes(run.folder / run.frames[i]) == run.expected[i]) ++same;
  }
  if (status == 0) return same == run.frames.size() ? Outcome::written : Outcome::wrong_frame;
  // The frames before a failed one are written; each must be right, and the failed one absent.
  if (same != written) return Outcome::wrong_frame;
  const std::string line = host_line(run);
  const bool named =
      std::ranges::any_of(run.failure_words, [&](const std::string& words) { return line.contains(words); });
  const bool failed_frame_absent = written < run.frames.size();
  // Only the outputs and the caught standard output and error are left in the run's folder.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(run.folder)) ++files;
  return status == 1 && named && failed_frame_absent && files == written + 2 ? Outcome::cause_named
                                                                             : Outcome::unnamed_failure;
}

// Checks each run against the rule and gives how many ended each way.
std::map<Outcome, std::size_t> check_runs(const std::vector<LimitedRun>& runs) {
  std::map<Outcome, std::size_t> counts;
  for (const LimitedRun& run : runs) {
    const Outcome outcome = outcome_of(run);
    ++counts[outcome];
    EXPECT_TRUE(outcome == Outcome::written || outcome == Outcome::cause_named)
        << run.label << ": " << outcome_name(outcome)
        << (run.started && WIFSIGNALED(run.wait_status) ? " " + std::to_string(WTERMSIG(run.wait_status)) : "")
        << (run.started && WIFEXITED(run.wait_status) ? " (status " + std::to_string(WEXITSTATUS(run.wait_status)) + ")"
                                                      : "")
        << "\n"
        << test::file_text((run.folder / "stderr.txt").string());
  }
  for (const auto& [outcome, count] : counts) std::cout << "  " << outcome_name(outcome) << ": " << count << "\n";
  return counts;
}

// A 61 × 97 float image, ZIP-compressed: small, so that a run takes little time.
class HostUnderLimits : public ::testing::Test {
protected:
  HostUnderLimits() {
    test::ExrRecipe recipe;
    recipe.window = {{0, 0}, {60, 96}};
    recipe.picture = test::ExrPicture::ramp;
    test::write_bytes(input_, test::write_openexr(recipe));
    fs::permissions(dir_.path(), fs::perms::all);
    open_file(input_);
    fxplug::PluginState look;
    look.print_options.exposure = 0.4f;
    look.print_options.saturation.value = 70.0f;
    look.print_options.tonal_contrast.value = 20.0f;
    look.print_options.print_film_emulation = true;
    write_state(fxplug::PluginState{}, defaults_);
    write_state(look, look_);
    open_file(defaults_);
    open_file(look_);
  }

  // What unlimited runs write: for each of `arguments` its `output`.
  std::vector<std::vector<std::uint8_t>> unlimited(const std::vector<std::vector<std::string>>& arguments,
                                                   const std::vector<std::string>& outputs) {
    std::vector<LimitedRun> runs(arguments.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      runs[i].arguments = arguments[i];
      runs[i].output = outputs[i];
      runs[i].folder = open_folder(dir_.path() / ("unlimited." + std::to_string(++unlimited_runs_)));
    }
    run_all(runs, runs_at_once);
    std::vector<std::vector<std::uint8_t>> written;
    for (const LimitedRun& run : runs) {
      EXPECT_TRUE(run.started && WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0)
          << test::file_text((run.folder / "stderr.txt").string());
      written.push_back(file_bytes(run.folder / run.output));
    }
    return written;
  }

  test::TempDir dir_;
  const fs::path input_ = dir_.path() / "in.exr";
  const fs::path defaults_ = dir_.path() / "defaults.json";
  const fs::path look_ = dir_.path() / "look.json";
  int unlimited_runs_ = 0;
};

// Whether the host starts within `cap` bytes of address space: it prints its version.
bool starts_within(rlim_t cap) {
  test::ChildSetup setup;
  setup.address_space = cap;
  setup.core_file = false;
  const test::FinishedChild child = test::run_child({MORVALEN_HOST_BINARY, "--version"}, setup);
  return child.started && WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0;
}

// How many threads the user has now, in every process of theirs.
rlim_t threads_of_user(uid_t user) {
  rlim_t threads = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Processes only, not /proc/self and its like.
    if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    bool theirs = false;
    while (std::getline(status, line)) {
      if (line.starts_with("Uid:")) theirs = std::stoul(line.substr(4)) == user;
      if (theirs && line.starts_with("Threads:")) threads += std::stoul(line.substr(8));
    }
  }
  return threads;
}

// From the least address space in which the host starts to 250 MB above it, in steps of 2.5 MB,
// each cap renders one of the looks into one of the formats on the machine's threads or on one:
// the looks, formats and thread counts take turns, so each meets caps all over the range.
TEST_F(HostUnderLimits, EveryAddressSpaceCapWritesTheFrameOrNamesTheShortage) {
  if (test::sanitized_allocator) {
    GTEST_SKIP() << "the sanitizer's shadow memory takes terabytes of address space: no cap can leave the host room";
  }
  rlim_t low = 16 * megabyte, high = 1024 * megabyte;
  ASSERT_TRUE(starts_within(high)) << "the host does not start within 1 GB";
  while (high - low > megabyte) {
    const rlim_t middle = low + (high - low) / 2;
    (starts_within(middle) ? high : low) = middle;
  }
  const rlim_t lowest = high;

  struct Look {
    const char* name;
    std::vector<std::string> arguments;
  };
  const std::vector<Look> looks = {
      {"effects off", {input_.string(), "--set", "Film Undula/Enabled=off", "--set", "Gate Weave/Enabled=off"}},
      {"default state", {input_.string(), "--state", defaults_.string()}},
      {"print look", {input_.string(), "--state", look_.string()}},
  };
  const std::vector<std::string> formats = {"out.exr", "out.png", "out.tif"};
  std::vector<std::vector<std::string>> reference_arguments;
  std::vector<std::string> reference_outputs;
  for (const Look& look : looks) {
    for (const std::string& format : formats) {
      reference_arguments.push_back(look.arguments);
      reference_outputs.push_back(format);
    }
  }
  // What look l writes in format f: expected[l * formats.size() + f].
  const auto expected = unlimited(reference_arguments, reference_outputs);

  constexpr rlim_t span = 250 * megabyte, step = 5 * megabyte / 2;
  std::vector<LimitedRun> runs;
  for (rlim_t cap = lowest; cap <= lowest + span; cap += step) {
    const std::size_t turn = runs.size();
    const std::size_t l = turn % looks.size(), f = turn / looks.size() % formats.size();
    const bool one_thread = turn / (looks.size() * formats.size()) % 2 == 1;
    LimitedRun run;
    run.label = std::to_string(cap / 1024) + " KB, " + looks[l].name + ", " + formats[f] +
                (one_thread ? ", one thread" : ", the machine's threads");
    run.arguments = looks[l].arguments;
    if (one_thread) run.arguments.insert(run.arguments.end(), {"--threads", "1"});
    run.output = formats[f];
    run.frames = {formats[f]};
    run.expected = {expected[l * formats.size() + f]};
    run.setup.address_space = cap;
    run.setup.core_file = false;
    run.folder = open_folder(dir_.path() / ("cap." + std::to_string(turn)));
    runs.push_back(std::move(run));
  }
  run_all(runs, runs_at_once);
  std::cout << runs.size() << " runs from " << lowest / 1024 << " KB, the least in which the host starts:\n";
  const auto counts = check_runs(runs);
  EXPECT_GT(counts.count(Outcome::written), 0u) << "no cap left room for the frame";
  EXPECT_GT(counts.count(Outcome::cause_named), 0u) << "no cap was short enough to fail a frame";
}

// The threads (and processes) that the host's user may have, from none beside the host's main
// thread to as many as a run starts: one frame on the machine's threads and on one, and a
// sequence of three frames rendering side by side. When the tests run as the superuser, whom the
// limit does not bind, each run is a user of its own, who has no other thread; otherwise the runs
// are the tests' user, one at a time, and the limit counts that user's other threads too.
TEST_F(HostUnderLimits, EveryLimitOnThreadsWritesTheFramesOrNamesTheShortage) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer starts a thread of its own in every program before main";
#endif
  for (int frame = 1; frame <= 3; ++frame) {
    const fs::path copy = dir_.path() / ("in." + std::to_string(frame) + ".exr");
    fs::copy_file(input_, copy);
    open_file(copy);
  }
  const std::vector<std::string> one_frame = {input_.string(), "--state", defaults_.string()};
  const std::vector<std::string> sequence = {(dir_.path() / "in.%d.exr").string(), "--state", defaults_.string()};
  const std::vector<std::uint8_t> frame = unlimited({one_frame}, {"out.exr"}).front();

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
    std::vector<std::string> frames;
  };
  std::vector<std::string> one_thread = one_frame;
  one_thread.insert(one_thread.end(), {"--threads", "1"});
  const std::vector<Case> cases = {
      {"one frame", one_frame, "out.exr", {"out.exr"}},
      {"one frame, one thread", one_thread, "out.exr", {"out.exr"}},
      {"three frames", sequence, "out.%d.exr", {"out.1.exr", "out.2.exr", "out.3.exr"}},
  };
  const bool users_of_their_own = ::geteuid() == 0;
  const rlim_t others = users_of_their_own ? 0 : threads_of_user(::geteuid());
  // The build may lie in a folder that only its owner can enter.
  const fs::path host = users_of_their_own ? bundle_copy(open_folder(dir_.path() / "bundle")) : MORVALEN_HOST_BINARY;
  // The main thread, the signal thread, three render threads and the pool's workers.
  const rlim_t most = 5 + std::thread::hardware_concurrency();
  std::vector<LimitedRun> runs;
  for (const Case& c : cases) {
    for (rlim_t limit = 1; limit <= most; limit += limit < 8 ? 1 : 4) {
      LimitedRun run;
      run.program = host;
      run.label = std::to_string(limit) + " threads, " + c.name;
      run.arguments = c.arguments;
      run.output = c.output;
      run.frames = c.frames;
      run.expected.assign(c.frames.size(), frame);
      run.setup.processes = others + limit;
      if (users_of_their_own) run.setup.user = first_unassigned_user + static_cast<uid_t>(runs.size());
      run.setup.core_file = false;
      // LeakSanitizer stops the program at its end with a thread of its own, which the limit refuses.
      run.setup.environment = {{"ASAN_OPTIONS", "detect_leaks=0"},
                               {"HOME", dir_.path().string()},
                               {"XDG_DATA_HOME", dir_.path().string()}};
      run.folder = open_folder(dir_.path() / ("limit." + std::to_string(runs.size())));
      runs.push_back(std::move(run));
    }
  }
  // Runs of one user one at a time: the limit counts every thread of the user.
  run_all(runs, users_of_their_own ? runs_at_once : 1);
  std::cout << runs.size() << " runs:\n";
  const auto counts = check_runs(runs);
  EXPECT_GT(counts.count(Outcome::written), 0u) << "no limit left room for the frames";
  EXPECT_GT(counts.count(Outcome::cause_named), 0u) << "no limit was low enough to fail a frame";
}

// Two frames, the second of four times the first's pixels, in each format under limits on the
// size of a file (which bind the superuser too): one byte short of each frame's size and each
// size itself, and limits stepping from 4 KB to past the second frame. A frame larger than the
// limit fails naming its file, its size and the limit, with its new file removed; the frames
// before it are whole. Every step cuts a frame's single write short, and the next write finds the
// limit. The run's caught standard output and error are held to the limit as well: 4 KB holds them.
TEST_F(HostUnderLimits, EveryFileSizeLimitWritesTheFramesOrNamesTheFileThatPassesIt) {
  test::ExrRecipe larger;
  larger.window = {{0, 0}, {121, 193}};
  larger.picture = test::ExrPicture::ramp;
  const std::vector<fs::path> inputs = {dir_.path() / "in.1.exr", dir_.path() / "in.2.exr"};
  fs::copy_file(input_, inputs[0]);
  test::write_bytes(inputs[1], test::write_openexr(larger));
  for (const fs::path& input : inputs) open_file(input);
  const std::vector<std::string> sequence = {(dir_.path() / "in.%d.exr").string(), "--state", defaults_.string()};

  const std::vector<std::string> formats = {"png", "tif", "exr"};
  std::vector<std::vector<std::string>> reference_arguments;
  std::vector<std::string> reference_outputs;
  for (const std::string& format : formats) {
    for (const fs::path& input : inputs) {
      reference_arguments.push_back({input.string(), "--state", defaults_.string()});
      reference_outputs.push_back("out." + format);
    }
  }
  // Frame i of format f: expected[f * 2 + i].
  const auto expected = unlimited(reference_arguments, reference_outputs);

  constexpr rlim_t least = 4096;
  std::vector<LimitedRun> runs;
  std::size_t whole_runs = 0;
  for (std::size_t f = 0; f < formats.size(); ++f) {
    const std::vector<std::vector<std::uint8_t>> frames = {expected[f * 2], expected[f * 2 + 1]};
    const rlim_t first = frames[0].size(), second = frames[1].size();
    ASSERT_TRUE(least < first && first < second)
        << formats[f] << ": frames of " << first << " and " << second << " bytes";
    std::vector<rlim_t> limits = {first - 1, first, second - 1, second};
    const rlim_t step = (second - least) / 10 + 1;
    for (rlim_t limit = least; limit < second + step; limit += step) limits.push_back(limit);
    for (const rlim_t limit : limits) {
      LimitedRun run;
      run.label = std::to_string(limit) + " bytes, frames of " + std::to_string(first) + " and " +
                  std::to_string(second) + " bytes in ." + formats[f];
      run.arguments = sequence;
      run.output = "out.%d." + formats[f];
      run.frames = {"out.1." + formats[f], "out.2." + formats[f]};
      run.expected = frames;
      run.setup.file_size = limit;
      run.setup.core_file = false;
      run.folder = open_folder(dir_.path() / ("size." + std::to_string(runs.size())));
      const std::size_t passing = limit < first ? 0 : limit < second ? 1 : 2;
      if (passing == 2) {
        ++whole_runs;
      } else {
        run.failure_words = {"File " + (run.folder / run.frames[passing]).string() + " could not be written: its " +
                             std::to_string(frames[passing].size()) +
                             " bytes are more than the file-size limit (ulimit -f) or the file system allows"};
      }
      runs.push_back(std::move(run));
    }
  }
  run_all(runs, runs_at_once);
  std::cout << runs.size() << " runs:\n";
  const auto counts = check_runs(runs);
  // The runs that write both frames are those whose limit holds the second: no other was let
  // write past its limit.
  EXPECT_EQ(counts.contains(Outcome::written) ? counts.at(Outcome::written) : 0, whole_runs);
}

// What the host prints on its standard output, cut short by the limit on a file's size, fails the
// run with that cause rather than leaving a truncated list with status 0. Each output is longer
// than the limit.
TEST(HostStandardOutput, CutShortByTheFileSizeLimitFailsTheRun) {
  const test::TempDir dir;
  for (const char* option : {"--list-params", "--help"}) {
    SCOPED_TRACE(option);
    test::ChildSetup setup;
    setup.out_path = dir / "stdout.txt";
    setup.err_path = dir / "stderr.txt";
    setup.file_size = 1024;
    setup.core_file = false;
    const test::FinishedChild child = test::run_child({MORVALEN_HOST_BINARY, option}, setup);
    ASSERT_TRUE(child.started);
    ASSERT_TRUE(WIFEXITED(child.wait_status)) << "ended by signal " << WTERMSIG(child.wait_status);
    EXPECT_EQ(WEXITSTATUS(child.wait_status), 1);
    EXPECT_EQ(child.err, "morvalen-host: the standard output could not be written: File too large\n");
  }
}

}  // namespace
}  // namespace morvalen

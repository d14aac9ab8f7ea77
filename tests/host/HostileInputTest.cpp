// The hand-built hostile images through the command-line host at a small memory budget: each is
// refused as damaged, refused with its need before it is decoded, or rendered; the host stays
// near its budget; and what reaches standard error is the host's own line, naming the file, with
// the text of the file it quotes escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/EscapedText.h"
#include "support/TempDir.h"
#include "support/TerminalSafeText.h"
#include "support/hostile/HostileImages.h"
#include "tests/host/HostRun.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using test::HostileOutcome;

constexpr std::uint64_t megabyte = std::uint64_t{1} << 20;
constexpr std::uint64_t budget = 64 * megabyte;
// What the host holds beside its frames: its code, libraries, the effect and its tables (about
// 60 MB for a frame of a few pixels).
constexpr std::uint64_t beside_frames = 128 * megabyte;

TEST(HostileInputTest, EachIsRefusedBoundedOrRenderedWithinTheBudgetAndOnlyTheHostSpeaks) {
  const test::TempDir dir, scratch;
  const std::string output = dir / "out.png";
  for (const test::HostileImage& image : test::hostile_images()) {
    SCOPED_TRACE(image.name);
    const std::string input = dir / image.name;
    test::write_bytes(input, image.bytes);
    const test::HostRun run =
        test::run_host(scratch, {"-q", "--memory", std::to_string(budget / megabyte), "--threads", "2", input, "-o", output});
    const std::string line_start = "morvalen-host: frame 1 (" + input + "): ";
    switch (image.outcome) {
      case HostileOutcome::refused:
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with(line_start + "Morvalen error: ")) << run.err;
        break;
      case HostileOutcome::bounded:
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with(line_start + "the ")) << run.err;
        EXPECT_NE(run.err.find(" to render, beyond the memory budget of 64 MB (--memory)"), std::string::npos)
            << run.err;
        break;
      case HostileOutcome::renders:
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        break;
    }
    // One line of the host's own, or nothing.
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Whatever text of the file the line quotes reaches the terminal as characters, escaped.
    const auto unsafe =
        test::terminal_unsafe_at(std::string_view(run.err).substr(0, run.err.find_last_not_of('\n') + 1));
    EXPECT_FALSE(unsafe) << "at byte " << *unsafe << " of " << escaped_text(run.err);
    EXPECT_EQ(fs::exists(output), image.outcome == HostileOutcome::renders);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitized builds map shadow memory beside every allocation.
    EXPECT_LT(run.peak_resident_bytes, budget + beside_frames);
#endif
    fs::remove(output);
    fs::remove(input);
  }
}

// A file whose text holds a terminal's control sequences: the host's refusal quotes them escaped.
TEST(HostileInputTest, ARefusalShowsTheControlSequencesOfTheFileEscaped) {
  const test::TempDir dir, scratch;
  const std::string input = dir / "typed.exr";
  for (const test::HostileImage& image : test::hostile_openexr_images()) {
    if (image.name == "openexr-channels-typed-by-control-sequences.exr") test::write_bytes(input, image.bytes);
  }
  const test::HostRun run = test::run_host(scratch, {"-q", input, "-o", dir / "out.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "morvalen-host: frame 1 (" + input +
                         "): Morvalen error: Image cannot be decoded: the OpenEXR data is damaged or cut short "
                         "(OpenEXR: Required attribute 'channels': Invalid type '\\x1b[7mX\\x07')\n")
      << escaped_text(run.err);
}

}  // namespace
}  // namespace morvalen

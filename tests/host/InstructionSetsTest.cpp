// The instruction sets that the compute functions are compiled for: which of them a processor
// lacks, and the command-line host on emulated processors, which it refuses before anything of it
// runs when they lack any.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/InstructionSets.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace morvalen::host {
namespace {

namespace fs = std::filesystem;

TEST(InstructionSetsTest, NamesTheMissingSetsInOrder) {
  const struct {
    InstructionSets present;
    const char* missing;
  } cases[] = {
      {{.avx2 = true, .fma = true, .f16c = true}, ""},
      {{.avx2 = false, .fma = false, .f16c = false}, "AVX2, FMA, F16C"},
      {{.avx2 = true, .fma = false, .f16c = true}, "FMA"},
      {{.avx2 = false, .fma = true, .f16c = false}, "AVX2, F16C"},
      {{.avx2 = true, .fma = true, .f16c = false}, "F16C"},
  };
  for (const auto& [present, missing] : cases) {
    EXPECT_STREQ(missing_instruction_sets(present).text, missing)
        << "avx2 " << present.avx2 << ", fma " << present.fma << ", f16c " << present.f16c;
  }
}

// What the host did on an emulated processor.
struct EmulatedRun {
  int wait_status = 0;
  std::string out;
  std::string err;  // without the emulator's own warnings
};

std::string without_emulator_lines(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("qemu-x86_64: ")) kept += line + "\n";
  }
  return kept;
}

// Runs the host under qemu's user-mode emulation of the processor model `cpu` (qemu's -cpu),
// in `scratch` and without a core file when it dies.
EmulatedRun run_host_on(const std::string& cpu, const test::TempDir& scratch, std::vector<std::string> arguments) {
  const std::string out_path = scratch / "stdout.txt", err_path = scratch / "stderr.txt";
  arguments.insert(arguments.begin(), {MORVALEN_QEMU_X86_64, "-cpu", cpu, MORVALEN_HOST_BINARY});
  test::ChildSetup setup;
  setup.out_path = out_path;
  setup.err_path = err_path;
  setup.core_file = false;
  setup.folder = scratch.path().string();
  const test::FinishedChild child = test::run_child(std::move(arguments), setup);
  EXPECT_TRUE(child.started);
  return {child.wait_status, child.out, without_emulator_lines(child.err)};
}

std::string refusal(const std::string& missing) {
  return "morvalen-host: this processor lacks " + missing +
         ": morvalen-host needs an x86-64 processor with AVX2, FMA and F16C\n";
}

class EmulatedProcessorTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (*MORVALEN_EMULATION_SKIPPED != '\0') GTEST_SKIP() << MORVALEN_EMULATION_SKIPPED;
    ASSERT_TRUE(cv::imwrite(input_, cv::Mat(4, 4, CV_8UC3, cv::Scalar(40, 120, 200))));
  }

  test::TempDir scratch_;
  const std::string input_ = scratch_ / "in.png", output_ = scratch_ / "out.png";
};

// A tiny frame runs the compute functions, which die of an illegal instruction on a processor
// without their sets unless the host refuses first. Haswell has every set; "-xsave" keeps the
// processor's sets but has the system not save the YMM registers, which leaves them unusable.
TEST_F(EmulatedProcessorTest, RendersOnlyWithEverySet) {
  const struct {
    const char* cpu;
    const char* missing;  // empty: it renders
  } cases[] = {
      {"Nehalem", "AVX2, FMA, F16C"},
      {"Haswell,-xsave", "AVX2, FMA, F16C"},
      {"Haswell,-f16c", "F16C"},
      {"Haswell,-fma", "FMA"},
      {"Haswell", ""},
  };
  for (const auto& [cpu, missing] : cases) {
    SCOPED_TRACE(cpu);
    fs::remove(output_);
    const EmulatedRun run = run_host_on(cpu, scratch_, {"-q", input_, "-o", output_});
    if (!WIFEXITED(run.wait_status)) {
      ADD_FAILURE() << "died of signal " << WTERMSIG(run.wait_status) << "\n" << run.err;
      continue;
    }
    if (*missing == '\0') {
      EXPECT_EQ(WEXITSTATUS(run.wait_status), 0) << run.err;
      EXPECT_TRUE(fs::exists(output_));
    } else {
      EXPECT_EQ(WEXITSTATUS(run.wait_status), 1);
      EXPECT_EQ(run.err, refusal(missing));
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(output_));
    }
  }
}

// The refusal comes before the arguments are read: even --version is refused.
TEST_F(EmulatedProcessorTest, RefusesBeforeReadingTheArguments) {
  const EmulatedRun run = run_host_on("Nehalem", scratch_, {"--version"});
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 1);
  EXPECT_EQ(run.err, refusal("AVX2, FMA, F16C"));
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace morvalen::host

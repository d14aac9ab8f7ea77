#pragma once

// The instruction sets beyond the x86-64 baseline that the compute functions are compiled for, and
// whether the running processor has them. The command-line host asks before any other code of it
// runs, so this code keeps to C functions and builtins: the compute functions' objects carry
// copies of the standard library's templates compiled for those sets, and the linker may keep
// their copy for everyone.
namespace morvalen::host {

struct InstructionSets {
  bool avx2 = false;
  bool fma = false;
  bool f16c = false;
};

// The sets that this processor has and its operating system enables: the 256-bit registers they
// use are usable only when the system saves them when it switches threads.
InstructionSets running_instruction_sets();

// Names of instruction sets joined by ", ", with room for every set named here.
struct InstructionSetNames {
  char text[sizeof "AVX2, FMA, F16C"] = {};
};

// The names of the sets that `present` lacks, in the order AVX2, FMA, F16C; empty when none.
InstructionSetNames missing_instruction_sets(const InstructionSets& present);

inline constexpr const char* required_instruction_sets = "AVX2, FMA and F16C";

}  // namespace morvalen::host

#include "host/InstructionSets.h"

#include <cstring>

namespace morvalen::host {

InstructionSets running_instruction_sets() {
  // Called before the program's constructors, among them the one that reads the processor's
  // description for __builtin_cpu_supports. GCC's reading counts AVX, AVX2, FMA and F16C only
  // when the system saves the YMM registers (XGETBV).
  __builtin_cpu_init();
  return {.avx2 = __builtin_cpu_supports("avx2") != 0,
          .fma = __builtin_cpu_supports("fma") != 0,
          .f16c = __builtin_cpu_supports("f16c") != 0};
}

InstructionSetNames missing_instruction_sets(const InstructionSets& present) {
  const struct {
    const char* name;
    bool present;
  } sets[] = {{"AVX2", present.avx2}, {"FMA", present.fma}, {"F16C", present.f16c}};
  InstructionSetNames missing;
  for (const auto& set : sets) {
    if (set.present) continue;
    if (missing.text[0] != '\0') std::strcat(missing.text, ", ");
    std::strcat(missing.text, set.name);
  }
  return missing;
}

}  // namespace morvalen::host

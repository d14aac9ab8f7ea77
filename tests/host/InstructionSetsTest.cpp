// The instruction sets that the compute functions are compiled for: which of them a processor
// lacks.
#include <gtest/gtest.h>

#include "host/InstructionSets.h"

namespace morvalen::host {
namespace {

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

}  // namespace
}  // namespace morvalen::host

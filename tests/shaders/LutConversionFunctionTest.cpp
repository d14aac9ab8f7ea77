// The LUT conversion functions read a square source only where its image holds the lattice.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TextureFixture.h"
#include "shaders/abi/color/LutConversion.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {
namespace {

namespace arg = abi::lut_conversion;
using test::HostTexture;

void convert(const HostTexture& target, const HostTexture& source) {
  const FunctionEntry* function = find_function(builtin_function_table(), arg::convert_2d_to_3d);
  ASSERT_NE(function, nullptr);
  ArgumentTable table{};
  table.textures[arg::identity] = target.argument;
  table.textures[arg::target] = target.argument;
  table.textures[arg::source] = source.argument;
  function->run(table, Grid{target.argument.width, target.argument.height, target.argument.depth});
}

TEST(LutConversionFunction, ConvertsASquareSourceThatHoldsItsLattice) {
  const HostTexture target(4, 4, 4, TextureType::type_3d);
  HostTexture source(8, 8, 1);  // level 2: 4 points, 64 entries
  for (float4& texel : source.texels) texel = {0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_NO_THROW(convert(target, source));
  EXPECT_FLOAT_EQ(target.texels.back().y, 0.5f);
}

// A 520-pixel-wide image implies 64 points (262144 entries) but three rows hold 1560.
TEST(LutConversionFunction, RefusesASquareSourceTooShortForItsLattice) {
  const HostTexture target(4, 4, 4, TextureType::type_3d);
  for (const auto& [width, height] : {std::pair{520u, 3u}, std::pair{27u, 26u}}) {
    const HostTexture source(width, height, 1);
    EXPECT_THROW(convert(target, source), std::runtime_error) << width << "x" << height;
  }
}

}  // namespace
}  // namespace morvalen::shaders

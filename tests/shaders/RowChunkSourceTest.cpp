// The functions that read their source at the destination's own positions (the colour stages)
// refuse a source smaller than the destination instead of reading past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "TextureFixture.h"
#include "shaders/abi/color/ClutNormalize.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {
namespace {

namespace arg = abi::clut_normalize;
using test::HostTexture;

void normalize(const HostTexture& source, const HostTexture& destination) {
  const FunctionEntry* function = find_function(builtin_function_table(), arg::name);
  ASSERT_NE(function, nullptr);
  std::uint8_t keep_ratios = 1;
  ArgumentTable table{};
  table.textures[arg::source] = source.argument;
  table.textures[arg::destination] = destination.argument;
  table.buffers[arg::option] = {reinterpret_cast<std::byte*>(&keep_ratios), sizeof keep_ratios};
  function->run(table, Grid{destination.argument.width, destination.argument.height, 1});
}

TEST(RowChunkSource, ASourceOfTheDestinationsSizeOrLargerIsRead) {
  EXPECT_NO_THROW(normalize(HostTexture(300, 3, 1), HostTexture(300, 3, 1)));
  EXPECT_NO_THROW(normalize(HostTexture(301, 4, 1), HostTexture(300, 3, 1)));
}

TEST(RowChunkSource, ASmallerSourceIsRefused) {
  for (const auto& [width, height] : {std::pair{520u, 3u}, std::pair{3u, 520u}, std::pair{519u, 520u}}) {
    EXPECT_THROW(normalize(HostTexture(width, height, 1), HostTexture(520, 520, 1)), std::runtime_error)
        << width << "x" << height;
  }
}

}  // namespace
}  // namespace morvalen::shaders

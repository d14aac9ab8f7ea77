#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "filters/BlurTesting.h"
#include "gpu/Function.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/ShaderAbi.h"
#include "state/State.h"

// What the tests of the film-look stages share: finding dispatches in a trace, and a fixture that
// dispatches a compute function straight from its contract.
namespace morvalen::test {

// The dispatches of one function, in the order they ran.
inline std::vector<mtl::TracedDispatch> dispatches_of(const std::vector<mtl::TracedDispatch>& records,
                                                      const std::string& function) {
  std::vector<mtl::TracedDispatch> found;
  for (const auto& r : records) {
    if (r.function == function) found.push_back(r);
  }
  return found;
}

// The position of the first dispatch of `function` at or after `from`; records.size() when none.
inline std::size_t position_of(const std::vector<mtl::TracedDispatch>& records, const std::string& function,
                               std::size_t from = 0) {
  for (std::size_t i = from; i < records.size(); ++i) {
    if (records[i].function == function) return i;
  }
  return records.size();
}

// The functions of `expected`, each found after the one before it.
inline void expect_in_order(const std::vector<mtl::TracedDispatch>& records, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& function : expected) {
    const std::size_t found = position_of(records, function, at);
    ASSERT_LT(found, records.size()) << function << " does not run after dispatch " << at << ": "
                                     << testing::PrintToString(functions_of(records));
    at = found + 1;
  }
}

// Whether the dispatch bound that texture at that index.
inline bool binds(const mtl::TracedDispatch& dispatch, std::uint32_t index, const TextureHolder& texture) {
  const mtl::TracedBinding* binding = dispatch.texture(index);
  return binding && binding->object == texture.get_memory();
}

// Whether the dispatch bound that texture at any index.
inline bool touches(const mtl::TracedDispatch& dispatch, const void* texture) {
  for (const mtl::TracedBinding& binding : dispatch.bindings) {
    if (binding.kind == mtl::TracedBinding::Kind::texture && binding.object == texture) return true;
  }
  return false;
}

inline bool all_finite(const Image& image) {
  for (const Rgba& t : image.texels) {
    if (!std::isfinite(t.r) || !std::isfinite(t.g) || !std::isfinite(t.b) || !std::isfinite(t.a)) return false;
  }
  return true;
}

inline float luminance(const Rgba& t) { return 0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b; }

// What a corrupted state may hold where a slider value, a radius or a size is expected.
inline constexpr float hostile_values[] = {std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};

// A source size and the working size a reduced-resolution stage gives it.
struct WorkingSize {
  std::size_t width, height, expected_width, expected_height;
};

class StageTest : public BlurTest {
protected:
  // The working description a reduced-resolution stage built with `state` gives a source of
  // width × height.
  template <typename Stage>
  TextureDesc working_desc_of(const State& state, std::size_t width, std::size_t height,
                              TextureDesc::PixelFormat format) const {
    const auto source = desc(width, height, format).make(queue());
    return Stage(queue(), state, source, nullptr, true, "").make_resample_desc();
  }

  // Each source size gives its working size, with the source's pixel format and the memory flags.
  template <typename Stage>
  void expect_working_sizes(const State& state, std::span<const WorkingSize> sizes, TextureDesc::PixelFormat format,
                            MemoryDesc::MemFlags memory) const {
    for (const WorkingSize& size : sizes) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
      const TextureDesc working = working_desc_of<Stage>(state, size.width, size.height, format);
      EXPECT_EQ(working.width, size.expected_width);
      EXPECT_EQ(working.height, size.expected_height);
      EXPECT_EQ(working.pixel_format, format);
      EXPECT_EQ(working.mem_flags, memory);
    }
  }

  // One dispatch of a compute function over the destination's size (textures[1]), every
  // argument of its contract bound: textures from `textures` in the order of the table, each
  // value bound as bytes from `value` by its size: a bool that is true, (1, 0) for a pair of
  // ints, else the float's four bytes (an int argument then reads the float's bits, which the
  // function must hold to its range).
  void dispatch_contract(const char* name, std::span<const shaders::ArgumentInfo> arguments,
                         const std::vector<std::shared_ptr<TextureHolder>>& textures, float value) const {
    Function function(queue(), name, true, "");
    function.execute([&](CommandEncoder& encoder) {
      std::size_t next = 0;
      for (const shaders::ArgumentInfo& argument : arguments) {
        const int index = static_cast<int>(argument.index);
        if (argument.type == shaders::ArgumentType::texture) {
          encoder.set(textures.at(next++), index);
        } else if (argument.size == sizeof(bool)) {
          encoder.set(true, index);
        } else if (argument.size == 2 * sizeof(std::int32_t)) {
          encoder.set(math::int2{1, 0}, index);
        } else {
          encoder.set(value, index);
        }
      }
      const TextureHolder& destination = *textures.at(1);
      return CommandEncoder::Size{destination.get_width(), destination.get_height(), destination.get_depth()};
    });
  }

  // Every value the arguments of a function can be given, from a state or from a corrupted one,
  // leaves its destination (textures[1]) finite.
  void expect_finite_for_any_value(const char* name, std::span<const shaders::ArgumentInfo> arguments,
                                   const std::vector<std::shared_ptr<TextureHolder>>& textures) const {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, 0.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << name << " with " << value);
      dispatch_contract(name, arguments, textures, value);
      EXPECT_TRUE(all_finite(image_of(*textures.at(1))));
    }
  }
};

}  // namespace morvalen::test

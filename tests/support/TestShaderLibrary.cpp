// A small shader library file for the tests: functions that exercise the library mechanism
// (look-up under the "Corvexa::" prefix, threadgroup limits, a pipeline that cannot be made, a
// function that fails while it runs) and a few with arguments of their own.
#include <algorithm>
#include <span>

#include "shaders/runtime/ComputeFunction.h"

namespace morvalen::shaders {

namespace {

// destination = source × scale (index 2, float) + offset (index 3, float4), texel by texel.
class ScaleOffset {
public:
  static constexpr ArgumentInfo arguments[] = {{"source", 0, ArgumentType::texture},
                                               {"destination", 1, ArgumentType::texture},
                                               {"scale", 2, ArgumentType::buffer},
                                               {"offset", 3, ArgumentType::buffer}};

  ScaleOffset(const Arguments& args, const Grid& grid)
      : source_(args.texture(0)),
        destination_(args.output(1)),
        scale_(args.value<float>(2)),
        offset_(args.value<float4>(3)),
        grid_(grid) {}

  void operator()(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      const std::size_t columns = std::min<std::size_t>(grid_.width, destination_.width());
      for (std::size_t x = 0; x < columns; ++x) destination_.write(source_.read(x, y, z) * scale_ + offset_, x, y, z);
    }
  }

private:
  Texture source_;
  Texture destination_;
  float scale_;
  float4 offset_;
  Grid grid_;
};

// Counts the kernels a texel went through: destination(x, y, z) = source(x, y, z) + 1, the
// source's position clamped to its size.
class Count {
public:
  static constexpr ArgumentInfo arguments[] = {{"source", 0, ArgumentType::texture},
                                               {"destination", 1, ArgumentType::texture}};

  Count(const Arguments& args, const Grid& grid)
      : source_(args.texture(0)), destination_(args.output(1)), grid_(grid) {}

  void operator()(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      const std::size_t columns = std::min<std::size_t>(grid_.width, destination_.width());
      for (std::size_t x = 0; x < columns; ++x) {
        const float4 v =
            source_.read(std::min<std::size_t>(x, source_.width() - 1), std::min<std::size_t>(y, source_.height() - 1),
                         std::min<std::size_t>(z, source_.depth() - 1));
        destination_.write(v + make_float4(1.0f), x, y, z);
      }
    }
  }

private:
  Texture source_;
  Texture destination_;
  Grid grid_;
};

// Writes (1, 2, 3, 4) into every texel of texture 0.
class Constant {
public:
  static constexpr ArgumentInfo arguments[] = {{"target", 0, ArgumentType::texture}};

  Constant(const Arguments& args, const Grid& grid) : target_(args.output(0)), grid_(grid) {}

  void operator()(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= target_.height() || z >= target_.depth()) continue;
      for (std::size_t x = 0; x < std::min<std::size_t>(grid_.width, target_.width()); ++x) {
        target_.write({1.0f, 2.0f, 3.0f, 4.0f}, x, y, z);
      }
    }
  }

private:
  Texture target_;
  Grid grid_;
};

// Writes palette entry x into texel x of every row of texture 0; the palette is the array of
// float4 at buffer index 1.
class Palette {
public:
  static constexpr ArgumentInfo arguments[] = {{"target", 0, ArgumentType::texture},
                                               {"palette", 1, ArgumentType::buffer}};

  Palette(const Arguments& args, const Grid& grid)
      : target_(args.output(0)), palette_(args.buffer<const float4>(1)), grid_(grid) {}

  void operator()(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= target_.height() || z >= target_.depth()) continue;
      const std::size_t columns = std::min({grid_.width, std::size_t{target_.width()}, palette_.size()});
      for (std::size_t x = 0; x < columns; ++x) target_.write(palette_[x], x, y, z);
    }
  }

private:
  Texture target_;
  std::span<const float4> palette_;
  Grid grid_;
};

// Does nothing, whatever is bound.
template <std::uint32_t MaxThreads, std::uint32_t ExecutionWidth>
struct Nothing {
  static constexpr std::uint32_t max_total_threads_per_threadgroup = MaxThreads;
  static constexpr std::uint32_t thread_execution_width = ExecutionWidth;
  static constexpr ArgumentInfo arguments[] = {{"unused", 0, ArgumentType::buffer}};
  Nothing(const Arguments&, const Grid&) {}
  void operator()(RowRange) const {}
};

// Needs a texture at index 5, which no test binds: fails while it runs.
struct NeedsTexture {
  static constexpr ArgumentInfo arguments[] = {{"missing", 5, ArgumentType::texture}};
  NeedsTexture(const Arguments& args, const Grid&) { args.texture(5); }
  void operator()(RowRange) const {}
};

constexpr FunctionEntry scale_offset = function_entry<ScaleOffset>("kernel_test_scale_offset");
constexpr FunctionEntry prefixed = function_entry<Constant>("Corvexa::kernel_test_prefixed");
constexpr FunctionEntry plain = function_entry<Nothing<1024, 32>>("kernel_test_nothing");
constexpr FunctionEntry group_256_32 = function_entry<Nothing<256, 32>>("kernel_test_group_256_32");
constexpr FunctionEntry group_1024_64 = function_entry<Nothing<1024, 64>>("kernel_test_group_1024_64");
constexpr FunctionEntry broken = function_entry<Nothing<0, 32>>("kernel_test_broken_pipeline");
constexpr FunctionEntry needs_texture = function_entry<NeedsTexture>("kernel_test_needs_texture");
constexpr FunctionEntry count = function_entry<Count>("kernel_test_count");
constexpr FunctionEntry palette = function_entry<Palette>("kernel_test_palette");

constexpr const FunctionEntry* entries[] = {&scale_offset, &prefixed,      &plain, &group_256_32, &group_1024_64,
                                            &broken,       &needs_texture, &count, &palette};

constexpr FunctionTable table = function_table(entries);

}  // namespace

}  // namespace morvalen::shaders

extern "C" [[gnu::visibility("default")]] const morvalen::shaders::FunctionTable* morvalen_shader_library() {
  return &morvalen::shaders::table;
}

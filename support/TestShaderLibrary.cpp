// A small shader library file for the tests: functions that exercise the library mechanism
// (look-up under the "Corvexa::" prefix, threadgroup limits, a pipeline that cannot be made, a
// function that fails while it runs) and a few with arguments of their own.
#include <algorithm>
#include <span>

#include "shaders/runtime/ComputeFunction.h"
#include "support/TestShaderContracts.h"

namespace morvalen::shaders {

namespace {

namespace contracts = abi::test_library;

// destination = source × scale (float) + offset (float4), texel by texel.
class ScaleOffset {
public:
  static constexpr const auto& arguments = contracts::scale_offset::arguments;

  ScaleOffset(const Arguments& args, const Grid& grid)
      : source_(args.texture(contracts::scale_offset::source)),
        destination_(args.output(contracts::scale_offset::destination)),
        scale_(args.value<float>(contracts::scale_offset::scale)),
        offset_(args.value<float4>(contracts::scale_offset::offset)),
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
  static constexpr const auto& arguments = contracts::count::arguments;

  Count(const Arguments& args, const Grid& grid)
      : source_(args.texture(contracts::count::source)),
        destination_(args.output(contracts::count::destination)),
        grid_(grid) {}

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

// Writes (1, 2, 3, 4) into every texel of the target.
class Constant {
public:
  static constexpr const auto& arguments = contracts::prefixed::arguments;

  Constant(const Arguments& args, const Grid& grid) : target_(args.output(contracts::prefixed::target)), grid_(grid) {}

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

// Writes palette entry x into texel x of every row of the target; the palette is an array of
// float4.
class Palette {
public:
  static constexpr const auto& arguments = contracts::palette::arguments;

  Palette(const Arguments& args, const Grid& grid)
      : target_(args.output(contracts::palette::target)),
        palette_(args.buffer<const float4>(contracts::palette::palette)),
        grid_(grid) {}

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
  static constexpr const auto& arguments = contracts::nothing::arguments;
  Nothing(const Arguments&, const Grid&) {}
  void operator()(RowRange) const {}
};

// Needs a texture that no test binds: fails while it runs.
struct NeedsTexture {
  static constexpr const auto& arguments = contracts::needs_texture::arguments;
  NeedsTexture(const Arguments& args, const Grid&) { args.texture(contracts::needs_texture::missing); }
  void operator()(RowRange) const {}
};

constexpr FunctionEntry scale_offset = function_entry<ScaleOffset>(contracts::scale_offset::name);
constexpr FunctionEntry prefixed = function_entry<Constant>(contracts::prefixed::name);
constexpr FunctionEntry plain = function_entry<Nothing<1024, 32>>(contracts::nothing::name);
constexpr FunctionEntry group_256_32 = function_entry<Nothing<256, 32>>(contracts::nothing::group_256_32_name);
constexpr FunctionEntry group_1024_64 = function_entry<Nothing<1024, 64>>(contracts::nothing::group_1024_64_name);
constexpr FunctionEntry broken = function_entry<Nothing<0, 32>>(contracts::nothing::broken_pipeline_name);
constexpr FunctionEntry needs_texture = function_entry<NeedsTexture>(contracts::needs_texture::name);
constexpr FunctionEntry count = function_entry<Count>(contracts::count::name);
constexpr FunctionEntry palette = function_entry<Palette>(contracts::palette::name);

constexpr const FunctionEntry* entries[] = {&scale_offset, &prefixed,      &plain, &group_256_32, &group_1024_64,
                                            &broken,       &needs_texture, &count, &palette};

constexpr FunctionTable table = function_table(entries);

}  // namespace

}  // namespace morvalen::shaders

extern "C" [[gnu::visibility("default")]] const morvalen::shaders::FunctionTable* morvalen_shader_library() {
  return &morvalen::shaders::table;
}

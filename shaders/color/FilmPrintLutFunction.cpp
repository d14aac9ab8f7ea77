// "kernel_film_print_lut": bakes the print model into the print LUT. Each texel of the identity
// LUT at index 0 holds a working-space colour c; the same texel of the target (index 1) receives
//   (P(c), 1),
// P the print model of PrintModel.h with the settings at indexes 2 to 7. At neutral settings P
// is the identity and the LUT an exact copy of the identity.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/color/PrintModel.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_print_lut;

class FilmPrintLut : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmPrintLut(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid), model_(print::settings_of(args, arg::settings)) {
    // Every range of rows starts from the reds of the first row: each row of an identity LUT
    // holds them again.
    if (!model_.identity() && model_.separable() && columns_ > 0 && source_.height() > 0 && source_.depth() > 0) {
      alignas(32) float4 texels[row_chunk];
      const std::size_t count = std::min(row_chunk, columns_);
      source_.read_row(texels, count, 0, 0, 0);
      first_row_(model_, texels, count);
    }
  }

  void operator()(RowRange rows) const {
    if (model_.identity() || !model_.separable()) {
      write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
        source_.read_row(texels, count, x0, y, z);
        model_(texels, count);
        for (std::size_t i = 0; i < count; ++i) texels[i].w = 1.0f;
      });
      return;
    }
    Channels channels = first_row_;
    write_rows(rows, [&](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      channels(model_, texels, count);
    });
  }

private:
  static std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

  // A separable P: one curve for every component, so each distinct value needs it once. A row of
  // the identity LUT repeats the reds of the row before it and holds one green and one blue, so
  // the reds' results are kept from row to row and a row's green and blue take one evaluation;
  // any other row is mapped component by component.
  class Channels {
  public:
    // P of the texels' colours, alpha 1.
    void operator()(const print::Model& model, float4* texels, std::size_t count) {
      if (!same_reds(texels, count)) {
        for (std::size_t i = 0; i < count; ++i) reds_in_[i] = texels[i].x;
        std::copy_n(reds_in_, count, reds_out_);
        map(model, reds_out_, count);
        known_ = count;
      }
      // Whole texels are written, alpha 1 with them: a texel written a component at a time and
      // then read whole stalls its read.
      if (one_green_and_blue(texels, count)) {
        alignas(32) float pair[8] = {texels[0].y, texels[0].z};
        _mm256_store_ps(pair, model.channel(_mm256_load_ps(pair)));
        for (std::size_t i = 0; i < count; ++i) texels[i] = float4{reds_out_[i], pair[0], pair[1], 1.0f};
        return;
      }
      alignas(32) float greens[row_chunk];
      alignas(32) float blues[row_chunk];
      for (std::size_t i = 0; i < count; ++i) greens[i] = texels[i].y, blues[i] = texels[i].z;
      map(model, greens, count);
      map(model, blues, count);
      for (std::size_t i = 0; i < count; ++i) texels[i] = float4{reds_out_[i], greens[i], blues[i], 1.0f};
    }

  private:
    static void map(const print::Model& model, float* values, std::size_t count) {
      fast::for_each_eight(values, count, [&model](__m256 v) { return model.channel(v); });
    }

    bool same_reds(const float4* texels, std::size_t count) const {
      if (count != known_) return false;
      for (std::size_t i = 0; i < count; ++i) {
        if (bits(texels[i].x) != bits(reds_in_[i])) return false;
      }
      return true;
    }

    static bool one_green_and_blue(const float4* texels, std::size_t count) {
      for (std::size_t i = 1; i < count; ++i) {
        if (bits(texels[i].y) != bits(texels[0].y) || bits(texels[i].z) != bits(texels[0].z)) return false;
      }
      return true;
    }

    std::size_t known_ = 0;
    alignas(32) float reds_in_[row_chunk] = {};
    alignas(32) float reds_out_[row_chunk] = {};
  };

  print::Model model_;
  Channels first_row_;
};

}  // namespace

constinit const FunctionEntry kernel_film_print_lut = function_entry<FilmPrintLut>(arg::name);

}  // namespace morvalen::shaders

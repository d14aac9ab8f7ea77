/*
 * Writes OpenEXR images into memory for decoder tests. For each level, write_openexr turns an
 * ExrRecipe into a header and a LevelSamples whose planes hold one of the recipe's pictures. It
 * then writes scan lines, the tiles of every level, or several identical parts through
 * MemoryOutput. write_luminance_chroma makes a luminance and chroma file through the RGBA
 * interface. Each file object is closed inside its own block, so the byte vector is complete only
 * when that block ends.
 */
#include "support/OpenExrWriting.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <OpenEXR/ImfTiledOutputPart.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "common/image/openexr/OpenExrStreams.h"

namespace morvalen::test {

namespace {

using image_codecs::openexr::MemoryOutput;

// Fixed bit patterns, one table per pixel type, which awkward_bits copies into the image
// unchanged.
constexpr std::uint32_t awkward_floats[] = {
    0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001,
    0xFFA12345, 0x00000001, 0x807FFFFF, 0x477FE000, 0x60AD78EC, 0x3E3851EC,
};
constexpr std::uint16_t awkward_halves[] = {0x0000, 0x8000, 0x7C00, 0xFC00, 0x7E00, 0x7C01,
                                            0xFD55, 0x0001, 0x83FF, 0x7BFF, 0x3C00, 0x2E66};
constexpr std::uint32_t awkward_uints[] = {0, 1, 16777217, 0xFFFFFFFF, 0x80000001, 123456789};

// HALF samples take 2 bytes; UINT and FLOAT samples take 4.
std::size_t bytes_of(Imf::PixelType type) { return type == Imf::HALF ? 2 : 4; }

// The bits of `value` stored as `type`.
std::uint32_t stored_bits(Imf::PixelType type, float value) {
  switch (type) {
    case Imf::HALF:
      return half(value).bits();
    case Imf::UINT:
      // UINT stores value × 65535 rounded to nearest: 0.18 gives 11796.3 + 0.5, which truncates to
      // 11796.
      return static_cast<std::uint32_t>(value * 65535.0f + 0.5f);
    default:
      return std::bit_cast<std::uint32_t>(value);
  }
}

// The bits of the awkward picture's sample of channel `c` at column `x` and line `y` (from the
// level's corner).
std::uint32_t awkward_bits(Imf::PixelType type, int c, int x, int y, int level) {
  // Samples where n % 3 == 0 take table entry n / 3 modulo the table's size. With x = y = c =
  // level = 0, n = 0 gives the first entry; x = 1 gives n = 7 and the computed value −499.75 for
  // FLOAT.
  const auto n = static_cast<unsigned>(x * 7 + y * 13 + c * 5 + level * 3);
  const float value = static_cast<float>(c) * 1000.0f + static_cast<float>(y) * 10.0f + static_cast<float>(x) * 0.25f +
                      static_cast<float>(level) * 0.125f - 500.0f;
  switch (type) {
    case Imf::HALF:
      return n % 3 == 0 ? awkward_halves[n / 3 % std::size(awkward_halves)] : half(value).bits();
    case Imf::UINT:
      // Computed UINT samples hold channel, line, column and level in separate decimal places;
      // level 17 (lx = 1, ly = 1) adds 1 700 000 000.
      return n % 3 == 0 ? awkward_uints[n / 3 % std::size(awkward_uints)]
                        : static_cast<std::uint32_t>(c) * 1000000u + static_cast<std::uint32_t>(y) * 1000u +
                              static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(level) * 100000000u;
    default:
      return n % 3 == 0 ? awkward_floats[n / 3 % std::size(awkward_floats)] : std::bit_cast<std::uint32_t>(value);
  }
}

// The bits of the sample at column `x` and line `y` of a plane `width` by `height` samples.
std::uint32_t sample_bits(ExrPicture picture, Imf::PixelType type, int c, int x, int y, int level, int width,
                          int height) {
  // max(…, 1) keeps a one-column or one-line plane from dividing by zero; for width 5, x = 4 and y
  // = 0 give 0.75.
  const float ramp = 0.75f * static_cast<float>(x) / static_cast<float>(std::max(width - 1, 1)) +
                     0.25f * static_cast<float>(y) / static_cast<float>(std::max(height - 1, 1));
  switch (picture) {
    case ExrPicture::awkward:
      return awkward_bits(type, c, x, y, level);
    case ExrPicture::constant:
      return stored_bits(type, 0.18f);
    case ExrPicture::letterbox:
      if (y < height / 8 || y >= height - height / 8) return stored_bits(type, 0.0f);
      break;
    case ExrPicture::ramp:
      break;
  }
  return stored_bits(type, ramp);
}

// The samples of one level, a plane for each channel, and the frame buffer over them.
class LevelSamples {
public:
  LevelSamples(const ExrRecipe& recipe, const Imath::Box2i& window, int level) {
    for (std::size_t c = 0; c < recipe.channels.size(); ++c) {
      const ExrChannel& channel = recipe.channels[c];
      // Plane sizes are the window divided by the channel's sampling, truncated; a width of 10
      // with x sampling 2 gives 5 samples per line.
      const int width = (window.max.x - window.min.x + 1) / channel.x_sampling;
      const int height = (window.max.y - window.min.y + 1) / channel.y_sampling;
      const std::size_t bytes = bytes_of(channel.type);
      // Each plane is its own vector, so the buffer that frame_ points into stays in place when
      // the outer vector grows.
      auto& plane = planes_.emplace_back(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytes);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const std::uint32_t bits =
              sample_bits(recipe.picture, channel.type, static_cast<int>(c), x, y, level, width, height);
          // The low bytes of `bits` on this little-endian machine: the half's two, or all four.
          std::memcpy(plane.data() + (static_cast<std::size_t>(y) * width + x) * bytes, &bits, bytes);
        }
      }
      // Slice::Make with the window and sampling lets OpenEXR address the subsampled plane by
      // pixel coordinates.
      frame_.insert(channel.name,
                    Imf::Slice::Make(channel.type, plane.data(), window, bytes, bytes * static_cast<std::size_t>(width),
                                     channel.x_sampling, channel.y_sampling));
    }
  }
  const Imf::FrameBuffer& frame() const { return frame_; }

private:
  // frame_ holds raw pointers into these planes, so a copy of LevelSamples would still point at
  // the original's planes.
  std::vector<std::vector<char>> planes_;
  Imf::FrameBuffer frame_;
};

Imf::LevelMode level_mode(ExrStorage storage) {
  // Any storage other than mipmaps and ripmaps has a single level.
  return storage == ExrStorage::mipmaps   ? Imf::MIPMAP_LEVELS
         : storage == ExrStorage::ripmaps ? Imf::RIPMAP_LEVELS
                                          : Imf::ONE_LEVEL;
}

// The header of the recipe's image: of scan lines, or with its tile description.
Imf::Header header_of(const ExrRecipe& recipe) {
  // The display window and the data window are both the recipe's window.
  Imf::Header header(recipe.window, recipe.window);
  header.compression() = recipe.compression;
  header.lineOrder() = recipe.line_order;
  for (const ExrChannel& channel : recipe.channels) {
    header.channels().insert(channel.name, Imf::Channel(channel.type, channel.x_sampling, channel.y_sampling));
  }
  // Scan-line images get no tile description; every tiled storage uses ROUND_DOWN for its level
  // sizes.
  if (recipe.storage != ExrStorage::scan_lines) {
    header.setTileDescription(Imf::TileDescription(static_cast<unsigned>(recipe.tile_width),
                                                   static_cast<unsigned>(recipe.tile_height),
                                                   level_mode(recipe.storage), Imf::ROUND_DOWN));
  }
  return header;
}

// Every level's tiles into `file`, a tiled file or a tiled part of a multi-part file.
template <typename TiledOutput>
void write_levels(const ExrRecipe& recipe, TiledOutput& file) {
  for (int ly = 0; ly < file.numYLevels(); ++ly) {
    for (int lx = 0; lx < file.numXLevels(); ++lx) {
      // Mipmap levels exist only where lx equals ly, so pairs off the diagonal are skipped unless
      // the storage is ripmaps; a single-level file runs the loop once.
      if (recipe.storage != ExrStorage::ripmaps && lx != ly) continue;
      // The tag lx × 16 + ly gives each level different awkward samples (lx = 2, ly = 1 gives 33);
      // the samples must stay alive until writeTiles returns, because the frame buffer points into
      // them.
      const LevelSamples samples(recipe, file.dataWindowForLevel(lx, ly), lx * 16 + ly);
      file.setFrameBuffer(samples.frame());
      // Writes every tile of the level in one call.
      file.writeTiles(0, file.numXTiles(lx) - 1, 0, file.numYTiles(ly) - 1, lx, ly);
    }
  }
}

// Every line into `file`, a scan-line file or a scan-line part of a multi-part file.
template <typename ScanLineOutput>
void write_lines(const Imf::FrameBuffer& frame, const Imath::Box2i& window, ScanLineOutput& file) {
  file.setFrameBuffer(frame);
  // The frame buffer must be set before writePixels, which writes the whole height of the window
  // in one call.
  file.writePixels(window.max.y - window.min.y + 1);
}

}  // namespace

std::vector<std::uint8_t> write_openexr(const ExrRecipe& recipe) {
  if (recipe.storage == ExrStorage::scan_lines) {
    const LevelSamples samples(recipe, recipe.window, 0);
    return write_scan_lines(header_of(recipe), samples.frame());
  }
  std::vector<std::uint8_t> bytes;
  MemoryOutput stream(bytes);
  {
    // Its table of chunks is written when it is closed.
    Imf::TiledOutputFile file(stream, header_of(recipe), 0);
    write_levels(recipe, file);
  }
  return bytes;
}

std::vector<std::uint8_t> write_scan_lines(const Imf::Header& header, const Imf::FrameBuffer& frame) {
  std::vector<std::uint8_t> bytes;
  MemoryOutput stream(bytes);
  {
    // Its table of chunks is written when it is closed.
    Imf::OutputFile file(stream, header, 0);
    write_lines(frame, header.dataWindow(), file);
  }
  return bytes;
}

std::vector<std::uint8_t> write_openexr_parts(const ExrRecipe& recipe, int parts) {
  const bool tiled = recipe.storage != ExrStorage::scan_lines;
  // Every part starts as a copy of one header, then gets its own name and a type that matches its
  // storage, as multi-part files require.
  std::vector<Imf::Header> headers(static_cast<std::size_t>(parts), header_of(recipe));
  for (int part = 0; part < parts; ++part) {
    headers[static_cast<std::size_t>(part)].setName("part" + std::to_string(part));
    headers[static_cast<std::size_t>(part)].setType(tiled ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE);
  }
  std::vector<std::uint8_t> bytes;
  MemoryOutput stream(bytes);
  {
    // Its tables of chunks are written when it is closed.
    Imf::MultiPartOutputFile file(stream, headers.data(), parts, false, 0);
    // Each part is written from the same recipe and level tags, so the parts hold identical pixels
    // and differ only in name.
    for (int part = 0; part < parts; ++part) {
      if (tiled) {
        Imf::TiledOutputPart output(file, part);
        write_levels(recipe, output);
      } else {
        Imf::OutputPart output(file, part);
        const LevelSamples samples(recipe, recipe.window, 0);
        write_lines(samples.frame(), recipe.window, output);
      }
    }
  }
  return bytes;
}

std::vector<std::uint8_t> write_luminance_chroma(const Imath::Box2i& window, Imf::Compression compression, bool alpha,
                                                 Imf::LineOrder line_order) {
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At x = y = 0 the pixel is R 0.5, G 0.25, B 0 and A 0.75.
      pixels[static_cast<std::size_t>(y) * width + x] =
          Imf::Rgba(0.5f + 0.03f * static_cast<float>(x), 0.25f + 0.05f * static_cast<float>(y),
                    0.125f * static_cast<float>((x + y) % 7), 0.75f - 0.01f * static_cast<float>(x));
    }
  }
  Imf::Header header(window, window);
  header.compression() = compression;
  header.lineOrder() = line_order;
  std::vector<std::uint8_t> bytes;
  MemoryOutput stream(bytes);
  {
    // WRITE_YCA keeps alpha alongside luminance and chroma and WRITE_YC drops it, so `alpha`
    // decides whether the file has an A channel.
    Imf::RgbaOutputFile file(stream, header, alpha ? Imf::WRITE_YCA : Imf::WRITE_YC, 0);
    // Strides are in Rgba units: 1 between pixels and `width` between lines.
    file.setFrameBuffer(Imf::ComputeBasePointer(pixels.data(), window), 1, static_cast<std::size_t>(width));
    file.writePixels(height);
  }
  return bytes;
}

}  // namespace morvalen::test

/*
 * Builds a catalogue of named, well-formed image files held in memory, one format at a time, by
 * calling each format's writer helpers with many recipes. ordinary_images calls add_png, add_jpeg,
 * add_tiff and add_openexr in that order, and each appends to the same vector, so the list's order
 * follows the code's order. Most entries come straight from a recipe. A few are edited afterwards:
 * PNG files get oversized zTXt or iCCP chunks spliced in after IHDR, and OpenEXR single-part files
 * get a 1 MB header attribute and are rebuilt as the one part of a multi-part file.
 */
#include "support/OrdinaryImages.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/JpegWriter.h"
#include "support/OpenExrWriting.h"
#include "support/PngWriter.h"
#include "support/TiffWriter.h"
#include "support/hostile/OpenExrAnatomy.h"
#include "support/hostile/ZlibRuns.h"
#include "tools/imagegen/PngChunks.h"

namespace morvalen::test {
namespace {

// An RGB display profile of `size` bytes (a multiple of four) as libpng checks it: its header
// and an empty tag table, the rest zeros.
std::vector<std::uint8_t> display_profile(std::size_t size) {
  // The ICC header's fields run up to byte 79, so `size` must be at least 80 or the writes run
  // past the vector. The zeros from byte 128 onward give the tag count of zero that makes the tag
  // table empty.
  std::vector<std::uint8_t> profile(size, 0);
  // Writes `value` big-endian, as ICC requires. For example, 0x02100000 becomes the bytes 02 10 00
  // 00.
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  put(0, static_cast<std::uint32_t>(size));
  put(8, 0x02100000);  // version 2.1
  // Device class, colour space and connection space sit back to back at bytes 12, 16 and 20, so
  // one 12-byte copy fills all three.
  std::memcpy(&profile[12], "mntrRGB XYZ ", 12);
  std::memcpy(&profile[36], "acsp", 4);
  // The illuminant is three s15Fixed16 numbers (X, Y, Z), so 0x00010000 at byte 72 is exactly 1.0.
  put(68, 0x0000f6d6);  // the D50 illuminant
  put(72, 0x00010000);
  put(76, 0x0000d32d);
  return profile;
}

void add_png(std::vector<OrdinaryImage>& images) {
  // These are the PNG colour type codes. The recipe takes the number itself.
  constexpr int grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6;
  struct Kind {
    const char* name;
    int colour_type;
    // Kinds with fewer than five depths leave the rest zero-initialised. RGB's {8, 16} becomes {8,
    // 16, 0, 0, 0}, and the loop skips those zeros.
    int depths[5];
  };
  const Kind kinds[] = {
      {"grey", grey, {1, 2, 4, 8, 16}},        {"RGB", rgb, {8, 16}},   {"palette", palette, {1, 2, 4, 8}},
      {"grey and alpha", grey_alpha, {8, 16}}, {"RGBA", rgba, {8, 16}},
  };
  for (const Kind& kind : kinds) {
    for (const int depth : kind.depths) {
      if (depth == 0) continue;
      for (const bool interlaced : {false, true}) {
        // 13x11 fits no 8-pixel Adam7 grid, so several passes are partial. At 3000x3, pass 3
        // starts at row 4 and is empty, and the rows are long. Across 15 depth and kind pairs, two
        // interlace settings and two sizes, this loop adds 60 images.
        for (const auto& [width, height] : {std::pair{13, 11}, std::pair{3000, 3}}) {
          PngRecipe recipe{.width = width,
                           .height = height,
                           .bit_depth = depth,
                           .colour_type = kind.colour_type,
                           .interlaced = interlaced,
                           .transparency = kind.colour_type == palette};
          images.push_back({"PNG " + std::to_string(depth) + "-bit " + kind.name + (interlaced ? ", interlaced" : "") +
                                ", " + std::to_string(width) + "x" + std::to_string(height),
                            write_png(recipe)});
        }
      }
    }
  }
  // Texts as libpng keeps them all, each within its limit on a chunk: a few kilobytes of file that
  // hold some 70 MB once read.
  std::vector<std::uint8_t> texts = write_png({.width = 40, .height = 30, .colour_type = rgb});
  // The 8-byte signature plus the IHDR chunk (length, type, 13 data bytes, CRC) gives 33 bytes.
  // Inserting at this offset puts new chunks right after IHDR and ahead of the image data. This
  // relies on write_png emitting IHDR first.
  constexpr std::size_t after_header = 8 + 8 + 13 + 4;
  // One compressed stream is built once and copied into all nine chunks. That makes nine times 7.9
  // MB, about 71 MB once inflated, while the file stays small.
  const std::vector<std::uint8_t> stream = zlib_run(7'900'000, 'a', 'a');
  std::vector<std::uint8_t> chunks;
  for (int text = 0; text < 9; ++text) {
    // The position begin_chunk returns must go back to end_chunk for this same chunk. Each loop
    // turn opens and closes its own chunk, so the chunks never nest.
    const std::size_t at = png_chunks::begin_chunk(chunks, "zTXt");
    const std::string keyword = "Comment";
    chunks.insert(chunks.end(), keyword.begin(), keyword.end());
    chunks.push_back(0);  // the keyword's end
    chunks.push_back(0);  // deflate
    chunks.insert(chunks.end(), stream.begin(), stream.end());
    png_chunks::end_chunk(chunks, at);
  }
  texts.insert(texts.begin() + after_header, chunks.begin(), chunks.end());
  images.push_back({"PNG 8-bit RGB with nine compressed texts of 7.9 MB", std::move(texts)});
  // An ICC profile just within libpng's limit on a chunk, which libpng inflates and then copies.
  std::vector<std::uint8_t> profiled = write_png({.width = 40, .height = 30, .colour_type = rgb});
  {
    // 7,999,000 is a multiple of four, as display_profile requires.
    const std::vector<std::uint8_t> profile = display_profile(7'999'000);
    // compressBound sizes the buffer for the worst case. compress2 then overwrites packed_size
    // with the real length, and only that many bytes are copied below.
    uLongf packed_size = compressBound(profile.size());
    std::vector<std::uint8_t> packed(packed_size);
    // Any zlib failure aborts the whole catalogue with an exception rather than adding a broken
    // image.
    if (compress2(packed.data(), &packed_size, profile.data(), profile.size(), 9) != Z_OK) {
      throw std::runtime_error("zlib cannot compress the profile");
    }
    std::vector<std::uint8_t> chunk;
    const std::size_t at = png_chunks::begin_chunk(chunk, "iCCP");
    const std::string name = "Display";
    chunk.insert(chunk.end(), name.begin(), name.end());
    chunk.push_back(0);  // the name's end
    chunk.push_back(0);  // deflate
    chunk.insert(chunk.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
    png_chunks::end_chunk(chunk, at);
    // Placing iCCP right after IHDR keeps it ahead of the image data, where PNG requires it.
    profiled.insert(profiled.begin() + after_header, chunk.begin(), chunk.end());
  }
  images.push_back({"PNG 8-bit RGB with an ICC profile of 8 MB", std::move(profiled)});
  // With colour type RGB and no palette, `transparency` gives a 16-bit colour key rather than a
  // per-entry table.
  PngRecipe transparent{.width = 40, .height = 30, .bit_depth = 16, .colour_type = rgb, .transparency = true};
  images.push_back({"PNG 16-bit RGB with a transparent colour", write_png(transparent)});
}

void add_jpeg(std::vector<OrdinaryImage>& images) {
  // The third argument to jpeg_recipe is 1, 3 or 4, paired with the grey, colour and CMYK labels
  // below. 45x31 is not a multiple of 8 or 16, so the right and bottom blocks are partial.
  auto full_chroma = jpeg_recipe(45, 31, 3);
  full_chroma.luma_sampling = 1;
  auto progressive = jpeg_recipe(45, 31, 3);
  progressive.progressive = true;
  auto progressive_large = jpeg_recipe(1000, 700, 3);
  progressive_large.progressive = true;
  auto progressive_wide = jpeg_recipe(8000, 16, 3);
  progressive_wide.progressive = true;
  progressive_wide.luma_sampling = 1;
  auto progressive_cmyk = jpeg_recipe(300, 200, 4);
  progressive_cmyk.progressive = true;
  auto restarts = jpeg_recipe(64, 40, 3);
  restarts.restart_rows = 1;
  auto arithmetic = jpeg_recipe(45, 31, 3);
  arithmetic.arithmetic = true;
  auto arithmetic_progressive = jpeg_recipe(200, 120, 3);
  // The chained assignment sets both flags to true.
  arithmetic_progressive.arithmetic = arithmetic_progressive.progressive = true;
  const std::pair<const char*, JpegRecipe> recipes[] = {
      {"grey", jpeg_recipe(45, 31, 1)},
      {"colour 4:2:0", jpeg_recipe(45, 31, 3)},
      {"colour 4:4:4", full_chroma},
      {"CMYK", jpeg_recipe(45, 31, 4)},
      {"colour 4:2:0 8000x16", jpeg_recipe(8000, 16, 3)},
      {"progressive colour", progressive},
      {"progressive 1000x700", progressive_large},
      {"progressive 4:4:4 8000x16", progressive_wide},
      {"progressive CMYK 300x200", progressive_cmyk},
      {"restart markers every row", restarts},
      {"arithmetic", arithmetic},
      {"arithmetic progressive 200x120", arithmetic_progressive},
  };
  // These three large images are pushed before the table below, so they come first among the JPEG
  // entries.
  auto progressive_large_full_chroma = jpeg_recipe(2000, 1500, 3);
  progressive_large_full_chroma.progressive = true;
  progressive_large_full_chroma.luma_sampling = 1;
  images.push_back({"JPEG progressive 4:4:4 2000x1500", write_jpeg(progressive_large_full_chroma)});
  images.push_back({"JPEG grey 16000x8", write_jpeg(jpeg_recipe(16000, 8, 1))});
  images.push_back({"JPEG CMYK 8000x16", write_jpeg(jpeg_recipe(8000, 16, 4))});
  // The label is "JPEG " plus the table's name. Names must stay unique for entries to be told
  // apart in output.
  for (const auto& [name, jpeg] : recipes) images.push_back({std::string("JPEG ") + name, write_jpeg(jpeg)});
}

void add_tiff(std::vector<OrdinaryImage>& images) {
  // These are short local aliases for libtiff's tag values, which keep the table entries on fewer
  // lines.
  constexpr std::uint16_t rgb = PHOTOMETRIC_RGB, palette = PHOTOMETRIC_PALETTE, floats = SAMPLEFORMAT_IEEEFP;
  constexpr std::uint16_t lzw = COMPRESSION_LZW, deflate = COMPRESSION_ADOBE_DEFLATE, jpeg = COMPRESSION_JPEG;
  constexpr std::uint16_t separate = PLANARCONFIG_SEPARATE, alpha = EXTRASAMPLE_UNASSALPHA;
  constexpr std::uint16_t differencing = PREDICTOR_HORIZONTAL;
  // Edge cases lie in the sizes. Rows per strip of 8 over 20 rows gives strips of 8, 8 and 4.
  // Tiles of 256 over 600 rows leave a last tile row of 88. Tiles of 512 never divide 700 or 1100,
  // so every edge tile is partial.
  const TiffKind kinds[] = {
      {"8-bit grey", 1, CV_8U, {}},
      {"8-bit grey, LZW", 1, CV_8U, {.compression = lzw, .predictor = differencing}},
      {"8-bit RGB, Deflate", 3, CV_8U, {.photometric = rgb, .compression = deflate, .predictor = differencing}},
      {"8-bit RGBA", 4, CV_8U, {.photometric = rgb, .extra_sample = alpha}},
      {"8-bit palette", 1, CV_8U, {.photometric = palette}},
      {"1-bit palette", 1, CV_8U, {.bits = 1, .photometric = palette}},
      {"8-bit RGB in separate planes", 3, CV_8U, {.photometric = rgb, .planar = separate}},
      {"8-bit RGB tiles", 3, CV_8U, {.photometric = rgb, .tile_width = 16, .tile_height = 16}},
      {"8-bit RGB, LZW tiles", 3, CV_8U, {.photometric = rgb, .compression = lzw, .tile_width = 32, .tile_height = 16}},
      {"8-bit RGB, separate planes in tiles",
       3,
       CV_8U,
       {.photometric = rgb, .planar = separate, .tile_width = 16, .tile_height = 16}},
      {"8-bit grey, JPEG", 1, CV_8U, {.compression = jpeg, .rows_per_strip = 16}},
      {"8-bit YCbCr, JPEG", 3, CV_8U, {.compression = jpeg, .rows_per_strip = 16, .jpeg_ycbcr = true}},
      {"8-bit RGB, orientation 5", 3, CV_8U, {.photometric = rgb, .orientation = ORIENTATION_LEFTTOP}},
      {"8-bit RGB, orientation 8 in tiles",
       3,
       CV_8U,
       {.photometric = rgb, .orientation = ORIENTATION_LEFTBOT, .tile_width = 16, .tile_height = 16}},
      {"16-bit grey", 1, CV_16U, {.bits = 16}},
      {"16-bit RGB, LZW", 3, CV_16U, {.bits = 16, .photometric = rgb, .compression = lzw, .predictor = differencing}},
      {"16-bit RGB, separate planes", 3, CV_16U, {.bits = 16, .photometric = rgb, .planar = separate}},
      {"16-bit RGB, Deflate tiles",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .compression = deflate, .tile_width = 16, .tile_height = 16}},
      {"16-bit RGBA, orientation 6",
       4,
       CV_16U,
       {.bits = 16, .photometric = rgb, .orientation = ORIENTATION_RIGHTTOP, .extra_sample = alpha}},
      {"float grey", 1, CV_32F, {.bits = 32, .sample_format = floats}},
      {"float RGB, separate planes",
       3,
       CV_32F,
       {.bits = 32, .photometric = rgb, .sample_format = floats, .planar = separate}},
      {"float RGB tiles",
       3,
       CV_32F,
       {.bits = 32, .photometric = rgb, .sample_format = floats, .tile_width = 16, .tile_height = 16}},
      {"float RGBA, orientation 7",
       4,
       CV_32F,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = floats,
        .orientation = ORIENTATION_RIGHTBOT,
        .extra_sample = alpha}},
      {"8-bit RGB 6000x20, one strip", 3, CV_8U, {.photometric = rgb, .rows_per_strip = 20}, 20, 6000},
      {"16-bit RGB 6000x20, LZW",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .compression = lzw, .rows_per_strip = 8},
       20,
       6000},
      {"float RGB 4000x20, separate planes",
       3,
       CV_32F,
       {.bits = 32, .photometric = rgb, .sample_format = floats, .planar = separate, .rows_per_strip = 4},
       20,
       4000},
      {"16-bit RGB 3000x1000, one LZW strip",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .compression = lzw, .rows_per_strip = 1000},
       1000,
       3000},
      {"float RGBA 2000x600, one Deflate strip in separate planes",
       4,
       CV_32F,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = floats,
        .planar = separate,
        .compression = deflate,
        .extra_sample = alpha,
        .rows_per_strip = 600},
       600,
       2000},
      {"8-bit YCbCr 2000x512, one JPEG strip",
       3,
       CV_8U,
       {.compression = jpeg, .rows_per_strip = 512, .jpeg_ycbcr = true},
       512,
       2000},
      {"16-bit RGB 1000x1000, orientation 5 in one strip",
       3,
       CV_16U,
       {.bits = 16, .photometric = rgb, .orientation = ORIENTATION_LEFTTOP, .rows_per_strip = 1000},
       1000,
       1000},
      {"float RGB 3000x200, floating-point predictor, Deflate",
       3,
       CV_32F,
       {.bits = 32,
        .photometric = rgb,
        .sample_format = floats,
        .compression = deflate,
        .predictor = PREDICTOR_FLOATINGPOINT,
        .rows_per_strip = 200},
       200,
       3000},
      {"double grey 3000x100, Deflate",
       1,
       CV_64F,
       {.bits = 64, .sample_format = floats, .compression = deflate, .rows_per_strip = 100},
       100,
       3000},
      {"16-bit RGB 1000x300, separate planes in LZW tiles, big-endian BigTIFF",
       3,
       CV_16U,
       {.bits = 16,
        .photometric = rgb,
        .planar = separate,
        .compression = lzw,
        .tile_width = 128,
        .tile_height = 128,
        .big_endian = true,
        .big_tiff = true},
       300,
       1000},
      {"16-bit grey 2000x300, minimum is white",
       1,
       CV_16U,
       {.bits = 16, .photometric = PHOTOMETRIC_MINISWHITE, .rows_per_strip = 300},
       300,
       2000},
      {"8-bit CMYK 2000x500", 4, CV_8U, {.photometric = PHOTOMETRIC_SEPARATED, .rows_per_strip = 500}, 500, 2000},
      {"bilevel 4000x1000, minimum is white, CCITT G4",
       1,
       CV_8U,
       {.bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_CCITTFAX4, .rows_per_strip = 1000},
       1000,
       4000},
      {"LogLuv 1000x500",
       3,
       CV_32F,
       {.bits = 32,
        .photometric = PHOTOMETRIC_LOGLUV,
        .sample_format = floats,
        .compression = COMPRESSION_SGILOG,
        .rows_per_strip = 500},
       500,
       1000},
      {"8-bit YCbCr 1000x600, JPEG tiles 256x256",
       3,
       CV_8U,
       {.compression = jpeg, .tile_width = 256, .tile_height = 256, .jpeg_ycbcr = true},
       600,
       1000},
      {"8-bit RGB 700x1100, LZW tiles 512x512",
       3,
       CV_8U,
       {.photometric = rgb, .compression = lzw, .tile_width = 512, .tile_height = 512},
       700,
       1100},
  };
  // Each kind gets its own seed, counting up from 1 in table order. Inserting or reordering
  // entries changes the pixels of every entry after that point.
  std::uint64_t seed = 1;
  for (const TiffKind& kind : kinds)
    images.push_back({std::string("TIFF ") + kind.name, write_tiff_of_kind(kind, seed++)});
}

void add_openexr(std::vector<OrdinaryImage>& images) {
  // This list and compression_names are parallel arrays read with the same index c. Adding a
  // compression means adding to both at the same position.
  constexpr Imf::Compression compressions[] = {
      Imf::NO_COMPRESSION,    Imf::RLE_COMPRESSION, Imf::ZIPS_COMPRESSION, Imf::ZIP_COMPRESSION,  Imf::PIZ_COMPRESSION,
      Imf::PXR24_COMPRESSION, Imf::B44_COMPRESSION, Imf::B44A_COMPRESSION, Imf::DWAA_COMPRESSION, Imf::DWAB_COMPRESSION,
  };
  const char* const compression_names[] = {"NONE", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB"};
  struct Storage {
    const char* name;
    ExrStorage storage;
  };
  // Ripmaps are left out of this list and built separately below with 64x64 tiles.
  const Storage storages[] = {
      {"scan lines", ExrStorage::scan_lines}, {"tiles", ExrStorage::tiles}, {"mipmaps", ExrStorage::mipmaps}};
  for (std::size_t c = 0; c < std::size(compressions); ++c) {
    for (const Storage& storage : storages) {
      for (const Imf::PixelType type : {Imf::HALF, Imf::FLOAT}) {
        ExrRecipe recipe;
        recipe.compression = compressions[c];
        recipe.storage = storage.storage;
        recipe.channels = {{"R", type}, {"G", type}, {"B", type}, {"A", type}};
        // Box2i is inclusive, so this window is 67x44 with a negative origin. With the default
        // 16x8 tiles, that makes 5 tiles across (the last 3 wide) and 6 down (the last 4 high).
        recipe.window = {{-5, -3}, {61, 40}};
        images.push_back({std::string("OpenEXR ") + compression_names[c] + " " + storage.name + ", " +
                              (type == Imf::HALF ? "half" : "float") + " RGBA",
                          write_openexr(recipe)});
      }
    }
    ExrRecipe wide;
    wide.compression = compressions[c];
    wide.channels = {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}};
    wide.window = {{0, 0}, {3999, 39}};
    images.push_back(
        {std::string("OpenEXR ") + compression_names[c] + " scan lines, half RGB 4000x40", write_openexr(wide)});
    ExrRecipe wide_float;
    wide_float.compression = compressions[c];
    wide_float.storage = ExrStorage::tiles;
    wide_float.tile_width = wide_float.tile_height = 256;
    wide_float.channels = {{"R"}, {"G"}, {"B"}, {"A"}};
    // 2000x300 in 256x256 tiles is 8 tiles across, the last 208 wide, and 2 down, the last 44
    // high.
    wide_float.window = {{0, 0}, {1999, 299}};
    images.push_back({std::string("OpenEXR ") + compression_names[c] + " tiles 256x256, float RGBA 2000x300",
                      write_openexr(wide_float)});
    // The window 0..2999 by 0..63 has even width and height, which the chroma channels sampled at
    // every other line and column need.
    images.push_back({std::string("OpenEXR ") + compression_names[c] + " luminance and chroma 3000x64",
                      write_luminance_chroma({{0, 0}, {2999, 63}}, compressions[c], true)});
    ExrRecipe ripmaps;
    ripmaps.compression = compressions[c];
    ripmaps.storage = ExrStorage::ripmaps;
    ripmaps.tile_width = ripmaps.tile_height = 64;
    // 512x256 are powers of two, so rounding cannot change the levels. Widths run 512 down to 1
    // (10 levels) and heights 256 down to 1 (9), giving 90 ripmap levels. The default channels are
    // float R, G and B.
    ripmaps.window = {{0, 0}, {511, 255}};
    images.push_back(
        {std::string("OpenEXR ") + compression_names[c] + " ripmaps 64x64, float RGB 512x256", write_openexr(ripmaps)});
    ExrRecipe many_channels;
    many_channels.compression = compressions[c];
    many_channels.channels = {{"A", Imf::HALF}, {"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}};
    for (int extra = 0; extra < 36; ++extra) {
      // Every third extra (0, 3, ..., 33) is UINT, so 12 are UINT and 24 FLOAT. With A, B, G and
      // R, that makes 40 channels.
      many_channels.channels.push_back({"extra" + std::to_string(extra), extra % 3 == 0 ? Imf::UINT : Imf::FLOAT});
    }
    many_channels.window = {{0, 0}, {599, 31}};
    images.push_back({std::string("OpenEXR ") + compression_names[c] + " scan lines, RGBA with 36 more channels 600x32",
                      write_openexr(many_channels)});
    // One line: DWAB's chunk is 256 lines, DWAA's 32, whatever lines the image has.
    many_channels.window = {{0, 0}, {999, 0}};
    images.push_back({std::string("OpenEXR ") + compression_names[c] + " scan lines, RGBA with 36 more channels 1000x1",
                      write_openexr(many_channels)});
    ExrRecipe luminance_alpha;
    luminance_alpha.compression = compressions[c];
    // With no window set, this takes the recipe's default window, 0..36 by 0..20, so 37x21.
    luminance_alpha.channels = {{"Y", Imf::HALF}, {"A", Imf::HALF}};
    images.push_back({std::string("OpenEXR ") + compression_names[c] + " scan lines, half Y with A",
                      write_openexr(luminance_alpha)});
    for (const bool alpha : {false, true}) {
      images.push_back(
          {std::string("OpenEXR ") + compression_names[c] + " luminance and chroma" + (alpha ? " with alpha" : ""),
           write_luminance_chroma({{-8, 6}, {229, 45}}, compressions[c], alpha)});
    }
    // Of a file flagged as of several parts, whose reader keeps more copies of the header: a
    // header of a megabyte.
    for (const Storage& storage : storages) {
      // Each storage gives a 256x128 float RGB image (the recipe's default channels). It is first
      // written as a one-part multi-part file so that take_apart can split it.
      ExrRecipe one_part;
      one_part.compression = compressions[c];
      one_part.storage = storage.storage;
      one_part.window = {{0, 0}, {255, 127}};
      OpenExrAnatomy anatomy = take_apart(write_openexr_parts(one_part, 1));
      // The 2^20 bytes of 'n' become a string attribute of that length, which is where the 1 MB
      // header comes from.
      const std::vector<std::uint8_t> notes(std::size_t{1} << 20, 'n');
      anatomy.add_attribute("notes", "string", static_cast<std::uint32_t>(notes.size()), notes);
      // Per compression this function adds 18 images: 6 in the first loop, then 12 more. Over 10
      // compressions that is 180 OpenEXR entries.
      images.push_back({std::string("OpenEXR ") + compression_names[c] + " " + storage.name +
                            ", the one part of a file flagged as of several, float RGB with a 1 MB header",
                        put_together_as_the_one_part_of_several(std::move(anatomy))});
    }
  }
}

}  // namespace

// Every image is built again on each call, including the multi-megabyte PNG chunks. An exception
// from any writer ends the call with no partial list.
std::vector<OrdinaryImage> ordinary_images() {
  std::vector<OrdinaryImage> images;
  add_png(images);
  add_jpeg(images);
  add_tiff(images);
  add_openexr(images);
  return images;
}

}  // namespace morvalen::test

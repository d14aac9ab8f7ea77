#include "common/image/tiff/TiffLayout.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/image/base/Saturating.h"
#include "common/image/tiff/TiffWorkingMemory.h"

namespace morvalen::image_codecs::tiff {

namespace {

// The channels of a decoded image of the samples route, each naming the stored sample it takes.
constexpr std::array<int, 4> grey = {0, 0, 0, 0};
constexpr std::array<int, 4> grey_alpha = {0, 0, 0, 1};
constexpr std::array<int, 4> bgr = {2, 1, 0, 0};
constexpr std::array<int, 4> bgra = {2, 1, 0, 3};
constexpr std::array<int, 4> xyz = {0, 1, 2, 0};

struct Form {
  Route route;
  int depth;
  int channels;
  std::array<int, 4> sources{};
  bool xyz = false;
};

// The largest buffer of a strip or tile that is decoded, as OpenCV's reader held it.
constexpr std::uint64_t block_limit = std::uint64_t{1} << 30;

std::string samples_of(unsigned samples) { return std::to_string(samples) + " samples per pixel"; }

std::string photometric_name(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
      return "minimum-is-white grey";
    case PHOTOMETRIC_MINISBLACK:
      return "grey";
    case PHOTOMETRIC_RGB:
      return "RGB";
    case PHOTOMETRIC_PALETTE:
      return "palette";
    case PHOTOMETRIC_SEPARATED:
      return "separated (CMYK)";
    case PHOTOMETRIC_YCBCR:
      return "YCbCr";
    case PHOTOMETRIC_CIELAB:
      return "CIE L*a*b*";
    default:
      return "photometric interpretation " + std::to_string(photometric);
  }
}

// A form as refusals name it: "1-bit RGB with 3 samples per pixel".
std::string form_words(std::uint16_t bits, std::uint16_t photometric, std::uint16_t samples) {
  return std::to_string(bits) + "-bit " + photometric_name(photometric) + " with " + samples_of(samples);
}

bool is_grey(std::uint16_t photometric) {
  return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// 1- and 8-bit images: grey stays grey, a palette of either depth gives BGR, CMYK (with or without
// one extra sample, which libtiff's conversion leaves out) BGRA, anything else as many channels as
// it has samples; grey with alpha gives BGRA.
Decoded<Form> rgba_form(std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric, std::uint16_t format) {
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT) {
    return std::unexpected(not_read(std::to_string(bits) + "-bit floating-point samples"));
  }
  const int depth = format == SAMPLEFORMAT_INT ? CV_8S : CV_8U;
  if (photometric == PHOTOMETRIC_SEPARATED && samples == 5) return Form{Route::rgba, depth, 4};
  if (samples > 4) return std::unexpected(not_read(samples_of(samples)));
  if (is_grey(photometric)) return Form{Route::rgba, depth, samples == 2 ? 4 : 1};
  if (photometric == PHOTOMETRIC_PALETTE) return Form{Route::rgba, CV_8U, 3};
  if (samples == 2) return std::unexpected(not_read("colour with " + samples_of(samples)));
  return Form{Route::rgba, depth, samples};
}

// 10- to 64-bit images: grey, grey with alpha (as BGRA), RGB as BGR and RGBA as BGRA.
// OpenCV turned no 32-bit integer or 64-bit colour image into BGR.
Decoded<Form> samples_form(std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric, std::uint16_t format) {
  int depth = -1;
  // Unpacked into the high bits of 16-bit samples, as OpenCV unpacked them; OpenCV turned every
  // negative signed one into the largest value.
  if ((bits == 10 || bits == 12 || bits == 14) && format == SAMPLEFORMAT_UINT) depth = CV_16U;
  if (bits == 16 && format == SAMPLEFORMAT_UINT) depth = CV_16U;
  if (bits == 16 && format == SAMPLEFORMAT_INT) depth = CV_16S;
  if (bits == 32 && format == SAMPLEFORMAT_INT) depth = CV_32S;
  if (bits == 32 && format == SAMPLEFORMAT_IEEEFP) depth = CV_32F;
  if (bits == 64 && format == SAMPLEFORMAT_IEEEFP) depth = CV_64F;
  if (depth < 0) {
    const char* kind = format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                       : format == SAMPLEFORMAT_INT  ? "signed"
                                                     : "unsigned";
    return std::unexpected(not_read(std::to_string(bits) + "-bit " + kind + " samples"));
  }
  if (is_grey(photometric) && samples == 1) return Form{Route::samples, depth, 1, grey};
  if (is_grey(photometric) && samples == 2) return Form{Route::samples, depth, 4, grey_alpha};
  if (photometric != PHOTOMETRIC_RGB || (samples != 3 && samples != 4)) {
    return std::unexpected(not_read(form_words(bits, photometric, samples)));
  }
  if (depth == CV_32S || depth == CV_64F) {
    const char* kind = depth == CV_32S ? "-bit integers" : "-bit floating point";
    return std::unexpected(not_read("colour in " + std::to_string(bits) + kind));
  }
  return Form{Route::samples, depth, samples, samples == 3 ? bgr : bgra};
}

// libtiff's SGILog codec gives LogL's luminance as float grey and LogLuv's CIE XYZ as floats, which
// OpenCV turned into BGR, once it is asked to (which makes the samples 32-bit floats). Its RGBA
// interface reads LogL only in the 16-bit scheme.
Decoded<Form> log_form(TIFF* tiff, std::uint16_t samples, std::uint16_t photometric, std::uint16_t compression) {
  const bool luv = photometric == PHOTOMETRIC_LOGLUV;
  if (samples != (luv ? 3 : 1)) return std::unexpected(not_read("LogL or LogLuv data of " + samples_of(samples)));
  const bool sgilog = compression == COMPRESSION_SGILOG || (luv && compression == COMPRESSION_SGILOG24);
  if (!sgilog || TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) == 0) {
    return std::unexpected(
        not_read(std::string(luv ? "LogLuv" : "LogL") + " data in compression scheme " + std::to_string(compression)));
  }
  return luv ? Form{Route::samples, CV_32F, 3, xyz, true} : Form{Route::samples, CV_32F, 1, grey};
}

Decoded<Form> form_of(TIFF* tiff, std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric,
                      std::uint16_t compression) {
  std::uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  if (photometric == PHOTOMETRIC_LOGLUV || photometric == PHOTOMETRIC_LOGL) {
    return log_form(tiff, samples, photometric, compression);
  }
  if (bits == 1 || bits == 8) {
    auto form = rgba_form(bits, samples, photometric, format);
    if (!form) return form;
    // libtiff's own words when its RGBA interface cannot convert the image.
    char message[1024] = "";
    if (TIFFRGBAImageOK(tiff, message) == 0) {
      return std::unexpected(not_read(std::string("data libtiff cannot convert (") + message + ")"));
    }
    return form;
  }
  if (bits == 10 || bits == 12 || bits == 14 || bits == 16 || bits == 32 || bits == 64) {
    return samples_form(bits, samples, photometric, format);
  }
  return std::unexpected(not_read(std::to_string(bits) + "-bit samples (1, 8, 10, 12, 14, 16, 32 and 64 bits are)"));
}

// libtiff's RGBA interface picks how it converts an image only as it starts, and some forms that
// pass its check have no conversion (1-bit RGB, CMYK in five planes). Starting it here changes no
// figure of the layout: libtiff's JPEG codec is told to give RGB, as it is told again before
// every strip or tile. Its words go to libtiff's error handler too, as its reading functions pass
// them on, so that the reader classes them: those of a copy it could not allocate tell of memory,
// not of the form.
std::optional<Refusal> without_conversion(TIFF* tiff, const Layout& layout) {
  TIFFRGBAImage image;
  char message[1024] = "";
  if (TIFFRGBAImageBegin(&image, tiff, 1, message) != 0) {
    TIFFRGBAImageEnd(&image);
    return std::nullopt;
  }
  TIFFErrorExtR(tiff, "TIFFRGBAImageBegin", "%s", message);
  return not_read(form_words(layout.bits, layout.photometric, layout.samples) +
                  (layout.separate() ? " in separate planes" : "") + " (libtiff: " + message + ")");
}

// Minimum-is-white grey is turned round by flipping each sample's bits: those of the 10 to 14
// bits in the high bits of a 16-bit sample, or all 16.
std::uint16_t inverted_bits_of(const Layout& layout) {
  const int depth = CV_MAT_DEPTH(layout.type);
  if (layout.route != Route::samples || layout.photometric != PHOTOMETRIC_MINISWHITE) return 0;
  if (depth != CV_16U && depth != CV_16S) return 0;
  return static_cast<std::uint16_t>(((1u << layout.sample_bits) - 1) << (16 - layout.sample_bits));
}

// The samples libtiff delivers fill the decoded image's channels: whole samples of its depth, or
// packed ones that are unpacked into 16 bits.
bool delivers_the_images_samples(const Layout& layout) {
  if (layout.route != Route::samples) return true;
  const int depth_bits = static_cast<int>(CV_ELEM_SIZE1(layout.type)) * 8;
  return layout.packed() ? depth_bits == 16 : depth_bits == layout.sample_bits;
}

// The name libtiff gives each strip or tile table.
struct Table {
  std::uint16_t tag;
  const char* name;
};
constexpr Table tables[] = {{TIFFTAG_STRIPOFFSETS, "StripOffsets"},
                            {TIFFTAG_STRIPBYTECOUNTS, "StripByteCounts"},
                            {TIFFTAG_TILEOFFSETS, "TileOffsets"},
                            {TIFFTAG_TILEBYTECOUNTS, "TileByteCounts"}};

// libtiff pads a table that gives fewer entries than the image has strips or tiles with zeros,
// and reads the missing ones from the start of the file. (Entries beyond the image's it ignores.)
std::optional<Refusal> short_table(const Directory& directory, std::uint64_t blocks, bool tiled) {
  for (const Table& table : tables) {
    const DirectoryEntry* entry = directory.find(table.tag);
    if (entry == nullptr || entry->count >= blocks) continue;
    return damaged(ImageFormat::tiff, "the first directory",
                   std::string(table.name) + " has " + std::to_string(entry->count) +
                       (entry->count == 1 ? " entry" : " entries") + " for " + std::to_string(blocks) +
                       (tiled ? " tiles" : " strips"));
  }
  return std::nullopt;
}

// The largest window that the stream of any strip or tile declares, for the codecs whose
// decoders size their windows by it.
std::uint64_t largest_window(TIFF* tiff, std::uint16_t compression, std::span<const std::uint8_t> bytes,
                             std::uint64_t block_bytes) {
  if (compression != COMPRESSION_ZSTD && compression != COMPRESSION_LZMA) return 0;
  const std::uint32_t blocks = TIFFIsTiled(tiff) != 0 ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::vector<StreamPlace> streams(blocks);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    streams[i] = {TIFFGetStrileOffset(tiff, i), TIFFGetStrileByteCount(tiff, i)};
  }
  return largest_stream_window(compression, std::move(streams), bytes, block_bytes);
}

}  // namespace

Decoded<Layout> layout_of(TIFF* tiff, const Directory& directory, std::span<const std::uint8_t> bytes) {
  const std::uint64_t file_bytes = bytes.size();
  Layout layout;
  std::uint16_t predictor = PREDICTOR_NONE, fill_order = FILLORDER_MSB2LSB;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) == 0) {
    return std::unexpected("the TIFF names no photometric interpretation");
  }
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout.orientation);
  // Only the codecs that difference samples know the tag.
  if (TIFFFindField(tiff, TIFFTAG_PREDICTOR, TIFF_ANY) != nullptr) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fill_order);
  if (layout.width == 0 || layout.height == 0) return layout;
  if (TIFFIsCODECConfigured(layout.compression) == 0) {
    return std::unexpected(not_read("data of compression scheme " + std::to_string(layout.compression) +
                                    ", which libtiff has no decoder for"));
  }

  const auto form = form_of(tiff, layout.bits, layout.samples, layout.photometric, layout.compression);
  if (!form) return std::unexpected(form.error());
  layout.route = form->route;
  layout.type = CV_MAKETYPE(form->depth, form->channels);
  layout.sources = form->sources;
  layout.xyz = form->xyz;
  // Read once the form has set libtiff's codec to what it is to deliver.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.sample_bits);
  if (!delivers_the_images_samples(layout)) {
    return std::unexpected(not_read(form_words(layout.bits, layout.photometric, layout.samples) +
                                    " that libtiff delivers in " + std::to_string(layout.sample_bits) +
                                    "-bit samples"));
  }
  layout.inverted_bits = inverted_bits_of(layout);

  std::uint32_t rows = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  layout.rows_per_strip = rows == 0 ? layout.height : std::min(rows, layout.height);
  layout.tiled = TIFFIsTiled(tiff) != 0;
  if (layout.tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.block_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.block_height);
    layout.block_bytes = TIFFTileSize64(tiff);
  } else {
    layout.block_width = layout.width;
    layout.block_height = layout.rows_per_strip;
    layout.block_bytes = TIFFVStripSize64(tiff, layout.block_height);
  }
  if (layout.block_width == 0 || layout.block_height == 0 || layout.block_bytes == 0) {
    return std::unexpected("the TIFF's strips or tiles hold no pixel");
  }
  // OpenCV decoded no strip or tile through a buffer of 1 GiB or more.
  const std::uint64_t pixel_bytes =
      layout.route == Route::rgba ? 4 : std::uint64_t{layout.samples} * CV_ELEM_SIZE1(layout.type);
  const std::uint64_t buffer_bytes = saturating_product({layout.block_width, layout.block_height, pixel_bytes});
  if (buffer_bytes >= block_limit) {
    return std::unexpected("the TIFF's strips or tiles are " + std::to_string(layout.block_width) + "x" +
                           std::to_string(layout.block_height) + " pixels, too large to decode");
  }
  const std::uint64_t blocks = blocks_of(layout, directory, tiff);
  if (const auto refusal = short_table(directory, blocks, layout.tiled)) return std::unexpected(*refusal);
  layout.working_bytes = working_bytes(layout, directory_bytes(directory, blocks, file_bytes),
                                       largest_window(tiff, layout.compression, bytes, layout.block_bytes), predictor,
                                       TIFFScanlineSize64(tiff), fill_order, file_bytes);
  if (layout.route == Route::rgba) {
    if (auto refusal = without_conversion(tiff, layout)) return std::unexpected(std::move(*refusal));
  }
  return layout;
}

Refusal not_read(std::string_view what) { return image_codecs::not_read(ImageFormat::tiff, what); }

ImageInfo info_of(const Layout& layout) {
  ImageInfo info;
  info.format = ImageFormat::tiff;
  info.width = layout.turned() ? layout.height : layout.width;
  info.height = layout.turned() ? layout.width : layout.height;
  info.channels = layout.samples;
  info.bits = layout.bits;
  info.working_bytes = layout.working_bytes;
  return info;
}

}  // namespace morvalen::image_codecs::tiff

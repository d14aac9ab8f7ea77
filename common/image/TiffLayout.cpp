#include "common/image/TiffLayout.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <string>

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

std::string not_read(const std::string& what) { return "the TIFF holds " + what + ", which is not read"; }

std::string samples_of(unsigned samples) { return std::to_string(samples) + " samples per pixel"; }

bool is_grey(std::uint16_t photometric) {
  return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// 1- and 8-bit images: grey stays grey, a palette gives BGR, anything else as many channels as
// it has samples (CMYK giving BGRA); grey with alpha gives BGRA.
Decoded<Form> rgba_form(std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric, std::uint16_t format) {
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT) {
    return std::unexpected(not_read(std::to_string(bits) + "-bit floating-point samples"));
  }
  const int depth = format == SAMPLEFORMAT_INT ? CV_8S : CV_8U;
  if (samples > 4) return std::unexpected(not_read(samples_of(samples)));
  if (is_grey(photometric)) return Form{Route::rgba, depth, samples == 2 ? 4 : 1};
  if (photometric == PHOTOMETRIC_PALETTE && bits == 8) return Form{Route::rgba, CV_8U, 3};
  if (samples == 2) return std::unexpected(not_read("colour with " + samples_of(samples)));
  return Form{Route::rgba, depth, samples};
}

// 16-, 32- and 64-bit images: grey, grey with alpha (as BGRA), RGB as BGR and RGBA as BGRA.
// OpenCV turned no 32-bit integer or 64-bit colour image into BGR.
Decoded<Form> samples_form(std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric, std::uint16_t format) {
  int depth = -1;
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
    return std::unexpected(not_read(std::to_string(bits) + "-bit samples in photometric interpretation " +
                                    std::to_string(photometric) + " with " + samples_of(samples)));
  }
  if (depth == CV_32S || depth == CV_64F) {
    const char* kind = depth == CV_32S ? "-bit integers" : "-bit floating point";
    return std::unexpected(not_read("colour in " + std::to_string(bits) + kind));
  }
  return Form{Route::samples, depth, samples, samples == 3 ? bgr : bgra};
}

Decoded<Form> form_of(TIFF* tiff, std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric) {
  std::uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  if (photometric == PHOTOMETRIC_LOGLUV && samples == 3) {
    // libtiff's LogLuv codec gives CIE XYZ as floats once asked to (which makes the samples 32-bit
    // floats), and OpenCV turned them into BGR.
    if (TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) == 0) {
      return std::unexpected(not_read("LogLuv data in another codec than LogLuv's"));
    }
    return Form{Route::samples, CV_32F, 3, xyz, true};
  }
  if (photometric == PHOTOMETRIC_LOGLUV || photometric == PHOTOMETRIC_LOGL) {
    return std::unexpected(not_read("LogL or LogLuv data of " + samples_of(samples)));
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
  if (bits == 16 || bits == 32 || bits == 64) return samples_form(bits, samples, photometric, format);
  return std::unexpected(not_read(std::to_string(bits) + "-bit samples (1, 8, 16, 32 and 64 bits are)"));
}

// What a codec takes beside libtiff's buffer to decode one strip or tile: libjpeg's coefficients
// of a block of several scans (two bytes a sample), the windows that zstd, liblzma and JBIG-KIT
// fill as they decode (at most the block), libwebp's and LERC's own buffers of the block's pixels.
std::uint64_t codec_bytes(std::uint16_t compression, std::uint64_t block_bytes, std::uint64_t pixels,
                          std::uint16_t samples) {
  switch (compression) {
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 2 * pixels * samples;
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_JBIG:
      return block_bytes;
    case COMPRESSION_WEBP:
      return block_bytes + 8 * pixels;
    case COMPRESSION_LERC:
      return 2 * block_bytes + pixels;
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
      return 4 * pixels;
    default:
      return 0;
  }
}

// Beside the decoded image: libtiff's directory and codec, its strip or tile buffer, the reader's
// own buffer of a block, the copy of a file whose bits libtiff reverses, and the second image
// that a turned image is put upright in.
std::uint64_t working_bytes_of(TIFF* tiff, const Layout& layout, std::uint16_t predictor, std::uint16_t fill_order,
                               std::uint64_t file_bytes) {
  const std::uint64_t pixels = std::uint64_t{layout.block_width} * layout.block_height;
  std::uint64_t bytes = directory_limit + codec_bytes(layout.compression, layout.block_bytes, pixels, layout.samples);
  if (layout.route == Route::rgba) {
    // libtiff fills its own buffer (of three or four planes when they are separate), which the
    // RGBA interface turns into the reader's raster of 32-bit pixels. It has libjpeg give YCbCr
    // as RGB, at full resolution.
    const bool ycbcr_as_rgb = layout.photometric == PHOTOMETRIC_YCBCR && layout.compression == COMPRESSION_JPEG;
    const std::uint64_t libtiff_block = ycbcr_as_rgb ? std::max(layout.block_bytes, 3 * pixels) : layout.block_bytes;
    bytes += (layout.separate() ? 4 : 1) * libtiff_block + 4 * pixels;
  } else {
    if (!layout.decodes_in_place()) bytes += layout.block_bytes;
    // The floating-point predictor undoes its differences in a row of its own.
    if (predictor == PREDICTOR_FLOATINGPOINT) bytes += TIFFScanlineSize64(tiff);
  }
  if (fill_order == FILLORDER_LSB2MSB) bytes += file_bytes;
  if (layout.turned()) bytes += std::uint64_t{layout.width} * layout.height * CV_ELEM_SIZE(layout.type);
  return bytes;
}

}  // namespace

Decoded<Layout> layout_of(TIFF* tiff, std::uint64_t file_bytes) {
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

  const auto form = form_of(tiff, layout.bits, layout.samples, layout.photometric);
  if (!form) return std::unexpected(form.error());
  layout.route = form->route;
  layout.type = CV_MAKETYPE(form->depth, form->channels);
  layout.sources = form->sources;
  layout.xyz = form->xyz;

  layout.tiled = TIFFIsTiled(tiff) != 0;
  if (layout.tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.block_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.block_height);
    layout.block_bytes = TIFFTileSize64(tiff);
  } else {
    std::uint32_t rows = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    layout.block_width = layout.width;
    layout.block_height = rows == 0 ? layout.height : std::min(rows, layout.height);
    layout.block_bytes = TIFFVStripSize64(tiff, layout.block_height);
  }
  if (layout.block_width == 0 || layout.block_height == 0 || layout.block_bytes == 0) {
    return std::unexpected("the TIFF's strips or tiles hold no pixel");
  }
  // OpenCV decoded no strip or tile through a buffer of 1 GiB or more.
  const std::uint64_t pixel_bytes =
      layout.route == Route::rgba ? 4 : std::uint64_t{layout.samples} * CV_ELEM_SIZE1(layout.type);
  const std::uint64_t buffer_bytes = std::uint64_t{layout.block_width} * layout.block_height * pixel_bytes;
  if (buffer_bytes >= block_limit) {
    return std::unexpected("the TIFF's strips or tiles are " + std::to_string(layout.block_width) + "x" +
                           std::to_string(layout.block_height) + " pixels, too large to decode");
  }
  layout.working_bytes = working_bytes_of(tiff, layout, predictor, fill_order, file_bytes);
  return layout;
}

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

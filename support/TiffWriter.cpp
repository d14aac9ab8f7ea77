#include "support/TiffWriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace morvalen::test {

namespace {

// The file being written and the first error libtiff reported.
struct Output {
  std::vector<std::uint8_t> bytes;
  std::uint64_t position = 0;
  std::string error;
};

Output& output_of(thandle_t handle) { return *static_cast<Output*>(handle); }

tmsize_t read_back(thandle_t handle, void* destination, tmsize_t count) {
  Output& output = output_of(handle);
  const auto available = output.position < output.bytes.size() ? output.bytes.size() - output.position : 0;
  const auto copied = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), available);
  std::memcpy(destination, output.bytes.data() + output.position, copied);
  output.position += copied;
  return static_cast<tmsize_t>(copied);
}

tmsize_t write_out(thandle_t handle, void* source, tmsize_t count) {
  Output& output = output_of(handle);
  const auto end = output.position + static_cast<std::uint64_t>(count);
  if (output.bytes.size() < end) output.bytes.resize(end);
  std::memcpy(output.bytes.data() + output.position, source, static_cast<std::size_t>(count));
  output.position = end;
  return count;
}

toff_t seek(thandle_t handle, toff_t offset, int whence) {
  Output& output = output_of(handle);
  const std::uint64_t base = whence == SEEK_CUR ? output.position : whence == SEEK_END ? output.bytes.size() : 0;
  output.position = base + offset;
  return output.position;
}

int close_nothing(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return output_of(handle).bytes.size(); }
int map_nothing(thandle_t, void**, toff_t*) { return 0; }
void unmap_nothing(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  Output& output = *static_cast<Output*>(user_data);
  if (output.error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    output.error = std::string(module != nullptr ? module : "") + ": " + text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A colour map that differs in every entry and channel.
void set_palette(TIFF* tiff, int bits) {
  const std::size_t entries = std::size_t{1} << bits;
  std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    red[i] = static_cast<std::uint16_t>(i * 40503u);
    green[i] = static_cast<std::uint16_t>(65535 - i * 257u);
    blue[i] = static_cast<std::uint16_t>(i * 9973u + 1234u);
  }
  TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

void set_tags(TIFF* tiff, const cv::Mat& samples, const TiffStorage& storage) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples.cols));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(samples.rows));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, storage.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples.channels()));
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, storage.sample_format);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, storage.planar);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, storage.compression);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, storage.jpeg_ycbcr ? PHOTOMETRIC_YCBCR : storage.photometric);
  if (storage.jpeg_ycbcr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  // LogLuv and LogL are written from floats: CIE XYZ or Y.
  if (storage.compression == COMPRESSION_SGILOG || storage.compression == COMPRESSION_SGILOG24) {
    TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
  }
  if (storage.predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, storage.predictor);
  if (storage.orientation != ORIENTATION_TOPLEFT) TIFFSetField(tiff, TIFFTAG_ORIENTATION, storage.orientation);
  if (storage.extra_sample != 0) {
    const std::uint16_t kind = storage.extra_sample;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  if (storage.photometric == PHOTOMETRIC_PALETTE) set_palette(tiff, storage.bits);
  if (storage.tile_width != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, storage.tile_width);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, storage.tile_height);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, storage.rows_per_strip);
  }
}

// The samples of `plane` (or of every channel when negative) of a rectangle of the image as
// libtiff takes a block's rows: `columns` wide, values below 8 bits packed from the high bit.
std::vector<std::uint8_t> block_of(const cv::Mat& samples, int bits, int plane, int x, int y, int columns, int rows) {
  const int per_pixel = plane < 0 ? samples.channels() : 1;
  const std::size_t row_bytes = (static_cast<std::size_t>(columns) * per_pixel * bits + 7) / 8;
  std::vector<std::uint8_t> block(row_bytes * static_cast<std::size_t>(rows), 0);
  const std::size_t sample_bytes = samples.elemSize1();
  for (int i = 0; i < rows && y + i < samples.rows; ++i) {
    std::uint8_t* target = block.data() + row_bytes * static_cast<std::size_t>(i);
    for (int column = 0; column < columns && x + column < samples.cols; ++column) {
      for (int s = 0; s < per_pixel; ++s) {
        const int channel = plane < 0 ? s : plane;
        const std::uint8_t* source = samples.ptr(y + i, x + column) + static_cast<std::size_t>(channel) * sample_bytes;
        const std::size_t index = static_cast<std::size_t>(column) * per_pixel + static_cast<std::size_t>(s);
        if (bits % 8 == 0) {
          std::memcpy(target + index * sample_bytes, source, sample_bytes);
          continue;
        }
        // Packed from the high bit, as libtiff keeps samples of other sizes.
        std::uint32_t value = 0;
        std::memcpy(&value, source, std::min<std::size_t>(sample_bytes, 2));
        for (int b = 0; b < bits; ++b) {
          const std::size_t bit = index * static_cast<std::size_t>(bits) + static_cast<std::size_t>(b);
          if ((value >> (bits - 1 - b) & 1) != 0) target[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8);
        }
      }
    }
  }
  return block;
}

void write_blocks(TIFF* tiff, const cv::Mat& samples, const TiffStorage& storage, Output& output) {
  const int planes = storage.planar == PLANARCONFIG_SEPARATE ? samples.channels() : 1;
  const bool tiled = storage.tile_width != 0;
  const int block_width = tiled ? static_cast<int>(storage.tile_width) : samples.cols;
  const int block_height = static_cast<int>(tiled ? storage.tile_height : storage.rows_per_strip);
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < samples.rows; y += block_height) {
      const int rows = tiled ? block_height : std::min(block_height, samples.rows - y);
      for (int x = 0; x < samples.cols; x += block_width) {
        auto block = block_of(samples, storage.bits, planes > 1 ? plane : -1, x, y, block_width, rows);
        const auto size = static_cast<tmsize_t>(block.size());
        const auto p = static_cast<std::uint16_t>(plane);
        const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
        const tmsize_t written =
            tiled ? TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, u(x), u(y), 0, p), block.data(), size)
                  : TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, u(y), p), block.data(), size);
        if (written < 0) throw std::runtime_error("libtiff refused a block: " + output.error);
      }
    }
  }
}

}  // namespace

std::vector<std::uint8_t> write_tiff(const cv::Mat& samples, const TiffStorage& storage) {
  Output output;
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &output);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &output);
  const std::string mode = std::string("w") + (storage.big_endian ? "b" : "l") + (storage.big_tiff ? "8" : "");
  TIFF* tiff = TIFFClientOpenExt("", mode.c_str(), &output, read_back, write_out, seek, close_nothing, size_of,
                                 map_nothing, unmap_nothing, options.get());
  if (tiff == nullptr) throw std::runtime_error("libtiff could not start writing: " + output.error);
  set_tags(tiff, samples, storage);
  write_blocks(tiff, samples, storage, output);
  const bool written = TIFFWriteDirectory(tiff) != 0;
  TIFFClose(tiff);
  if (!written || !output.error.empty()) throw std::runtime_error("libtiff could not write the file: " + output.error);
  return std::move(output.bytes);
}

cv::Mat random_samples(int rows, int columns, int samples, int bits, int depth, std::uint64_t seed) {
  cv::Mat image(rows, columns, CV_MAKETYPE(depth, samples));
  cv::RNG random(seed);
  switch (depth) {
    case CV_32F:
    case CV_64F:
      random.fill(image, cv::RNG::UNIFORM, -2.0, 6.0);
      break;
    case CV_8S:
    case CV_16S:
    case CV_32S:
      random.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(-(1 << std::min(bits - 1, 30))),
                  cv::Scalar::all(1 << std::min(bits - 1, 30)));
      break;
    default:
      random.fill(image, cv::RNG::UNIFORM, 0.0, static_cast<double>(std::uint64_t{1} << bits));
  }
  return image;
}

}  // namespace morvalen::test

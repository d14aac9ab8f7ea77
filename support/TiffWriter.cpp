/*
 * Writes TIFF files in memory through libtiff's client interface, reads them back through
 * libtiff's RGBA conversion, patches little-endian classic files byte by byte, and builds files
 * that libtiff will not write by hand. One Output buffer stands in for the file in both
 * directions: read_back, write_out and seek share its cursor, and on_error records into it the
 * first message libtiff reports. write_tiff has to set the tags before writing any block, and it
 * writes the directory before closing. HandBuiltTiff collects its entries in order, and only
 * bytes() lays them out and fills in the offsets of the blob and the pixel data.
 */
#include "support/TiffWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/image/tiff/TiffDirectory.h"
#include "support/JpegWriter.h"
#include "support/hostile/ZlibRuns.h"

namespace morvalen::test {

namespace {

// The file being written and the first error libtiff reported.
struct Output {
  // Grows as libtiff writes; for reading it holds a copy of the file, because the aggregate
  // initialisation copies the vector.
  std::vector<std::uint8_t> bytes;
  // The one cursor shared by read_back, write_out and seek; after a seek it may lie past the end.
  std::uint64_t position = 0;
  // Holds only the first message, because on_error leaves it alone once it is set.
  std::string error;
};

Output& output_of(thandle_t handle) { return *static_cast<Output*>(handle); }

// Copies at most `count` bytes and fewer near the end: from a 10-byte file at position 8, a read
// of 4 returns 2, and any read from past the end returns 0.
tmsize_t read_back(thandle_t handle, void* destination, tmsize_t count) {
  Output& output = output_of(handle);
  const auto available = output.position < output.bytes.size() ? output.bytes.size() - output.position : 0;
  const auto copied = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), available);
  std::memcpy(destination, output.bytes.data() + output.position, copied);
  output.position += copied;
  return static_cast<tmsize_t>(copied);
}

// Overwrites in place or extends the file; a write after a seek past the end leaves zero bytes in
// the gap, since resize value-initialises them.
tmsize_t write_out(thandle_t handle, void* source, tmsize_t count) {
  Output& output = output_of(handle);
  const auto end = output.position + static_cast<std::uint64_t>(count);
  if (output.bytes.size() < end) output.bytes.resize(end);
  std::memcpy(output.bytes.data() + output.position, source, static_cast<std::size_t>(count));
  output.position = end;
  return count;
}

// SEEK_SET and any other whence count from the start. The offset is unsigned, so the new position
// is always base plus offset.
toff_t seek(thandle_t handle, toff_t offset, int whence) {
  Output& output = output_of(handle);
  const std::uint64_t base = whence == SEEK_CUR ? output.position : whence == SEEK_END ? output.bytes.size() : 0;
  output.position = base + offset;
  return output.position;
}

// The Output outlives the TIFF handle, so closing has nothing to release.
int close_nothing(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return output_of(handle).bytes.size(); }
// Returning 0 makes libtiff go through read_back while writing.
int map_nothing(thandle_t, void**, toff_t*) { return 0; }
// libtiff 4.5 misreads an uncompressed tile's byte count unless it reads through a mapping.
int map_all(thandle_t handle, void** base, toff_t* size) {
  // The mapping is the vector's own storage, so it stays valid only while the vector is not
  // resized.
  Output& output = output_of(handle);
  *base = output.bytes.data();
  *size = output.bytes.size();
  return 1;
}
void unmap_nothing(thandle_t, void*, toff_t) {}

// Messages longer than the buffer are truncated, and a missing module name gives ": " followed by
// the text.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  Output& output = *static_cast<Output*>(user_data);
  if (output.error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    output.error = std::string(module != nullptr ? module : "") + ": " + text;
  }
  return 1;
}

// Warnings are dropped and never reach Output::error.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A colour map that differs in every entry and channel.
void set_palette(TIFF* tiff, int bits) {
  // One entry for each value of `bits`, so 8 bits give 256 entries; the products wrap in 16 bits,
  // and for i = 2 red is 15470, green 65021 and blue 21180.
  const std::size_t entries = std::size_t{1} << bits;
  std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    red[i] = static_cast<std::uint16_t>(i * 40503u);
    green[i] = static_cast<std::uint16_t>(65535 - i * 257u);
    blue[i] = static_cast<std::uint16_t>(i * 9973u + 1234u);
  }
  TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// The image's size and channel count come from the Mat, and every other tag comes from `storage`.
// Predictor, orientation and extra samples are set only when they differ from the defaults.
void set_tags(TIFF* tiff, const cv::Mat& samples, const TiffStorage& storage) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples.cols));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(samples.rows));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, storage.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples.channels()));
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, storage.sample_format);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, storage.planar);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, storage.compression);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, storage.jpeg_ycbcr ? PHOTOMETRIC_YCBCR : storage.photometric);
  // With JPEGCOLORMODE_RGB, libtiff takes RGB rows and has libjpeg convert them to YCbCr.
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
  // YCbCr stored as it is, not through libjpeg: a chroma pair for each pixel, with the tags that
  // say how it turns into RGB.
  if (storage.photometric == PHOTOMETRIC_YCBCR && !storage.jpeg_ycbcr) {
    // Y runs from 0 to 255 with chroma centred on 128, the luma weights are those of ITU-R BT.601,
    // and the white point is D65.
    const float reference[] = {0, 255, 128, 255, 128, 255}, luma[] = {0.299f, 0.587f, 0.114f},
                white[] = {0.3127f, 0.329f};
    // A subsampling of 1 by 1 means no chroma is shared, so block_of's plain interleaved samples
    // are the stored layout.
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, reference);
    TIFFSetField(tiff, TIFFTAG_YCBCRCOEFFICIENTS, luma);
    TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
  }
  // A non-zero tile width selects tiles, so tile_height must be set along with it.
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
  // Bytes in one channel's value, such as 2 for CV_16U.
  const std::size_t sample_bytes = samples.elemSize1();
  for (int i = 0; i < rows && y + i < samples.rows; ++i) {
    std::uint8_t* target = block.data() + row_bytes * static_cast<std::size_t>(i);
    for (int column = 0; column < columns && x + column < samples.cols; ++column) {
      for (int s = 0; s < per_pixel; ++s) {
        const int channel = plane < 0 ? s : plane;
        const std::uint8_t* source = samples.ptr(y + i, x + column) + static_cast<std::size_t>(channel) * sample_bytes;
        const std::size_t index = static_cast<std::size_t>(column) * per_pixel + static_cast<std::size_t>(s);
        // Samples of whole bytes are copied in the Mat's own byte order.
        if (bits % 8 == 0) {
          std::memcpy(target + index * sample_bytes, source, sample_bytes);
          continue;
        }
        // Packed from the high bit, as libtiff keeps samples of other sizes.
        std::uint32_t value = 0;
        // Packed samples come from CV_8U or CV_16U, so at most 2 bytes are read.
        std::memcpy(&value, source, std::min<std::size_t>(sample_bytes, 2));
        // The most significant bit goes first. At 4 bits, sample index 1 with value 0b1010 sets
        // bits 4 and 6, which ORs 0x08 and 0x02 into byte 0.
        for (int b = 0; b < bits; ++b) {
          const std::size_t bit = index * static_cast<std::size_t>(bits) + static_cast<std::size_t>(b);
          if ((value >> (bits - 1 - b) & 1) != 0) target[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8);
        }
      }
    }
  }
  return block;
}

// There is one plane per channel when the configuration is separate, and one plane otherwise.
// Strips span the full width, and each block goes to the strip or tile that libtiff computes from
// its corner and plane.
void write_blocks(TIFF* tiff, const cv::Mat& samples, const TiffStorage& storage, Output& output) {
  const int planes = storage.planar == PLANARCONFIG_SEPARATE ? samples.channels() : 1;
  const bool tiled = storage.tile_width != 0;
  const int block_width = tiled ? static_cast<int>(storage.tile_width) : samples.cols;
  const int block_height = static_cast<int>(tiled ? storage.tile_height : storage.rows_per_strip);
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < samples.rows; y += block_height) {
      // Tiles always hold full tile rows, padded by block_of, while the last strip is shorter: 23
      // rows in strips of 3 give a last strip of 2 rows at y = 21.
      const int rows = tiled ? block_height : std::min(block_height, samples.rows - y);
      for (int x = 0; x < samples.cols; x += block_width) {
        auto block = block_of(samples, storage.bits, planes > 1 ? plane : -1, x, y, block_width, rows);
        const auto size = static_cast<tmsize_t>(block.size());
        const auto p = static_cast<std::uint16_t>(plane);
        const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
        const tmsize_t written =
            tiled ? TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, u(x), u(y), 0, p), block.data(), size)
                  : TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, u(y), p), block.data(), size);
        // A negative result is libtiff's failure, and the message is the one on_error kept.
        if (written < 0) throw std::runtime_error("libtiff refused a block: " + output.error);
      }
    }
  }
}

}  // namespace

// The empty name is never opened, because every access goes through the callbacks on `output`.
std::vector<std::uint8_t> write_tiff(const cv::Mat& samples, const TiffStorage& storage) {
  Output output;
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &output);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &output);
  // For example, a big-endian BigTIFF opens with "wb8" and a little-endian classic file with "wl".
  const std::string mode = std::string("w") + (storage.big_endian ? "b" : "l") + (storage.big_tiff ? "8" : "");
  TIFF* tiff = TIFFClientOpenExt("", mode.c_str(), &output, read_back, write_out, seek, close_nothing, size_of,
                                 map_nothing, unmap_nothing, options.get());
  if (tiff == nullptr) throw std::runtime_error("libtiff could not start writing: " + output.error);
  set_tags(tiff, samples, storage);
  write_blocks(tiff, samples, storage, output);
  // Closing may still write through write_out, so the bytes are taken only after TIFFClose, and
  // any error raised while closing is caught too.
  const bool written = TIFFWriteDirectory(tiff) != 0;
  TIFFClose(tiff);
  if (!written || !output.error.empty()) throw std::runtime_error("libtiff could not write the file: " + output.error);
  return std::move(output.bytes);
}

// Reads from a copy of `bytes` with map_all, so libtiff reads through the mapping.
cv::Mat libtiff_rgba(const std::vector<std::uint8_t>& bytes, std::string* refusal) {
  Output input{bytes, 0, {}};
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &input);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &input);
  TIFF* tiff = TIFFClientOpenExt("", "r", &input, read_back, write_out, seek, close_nothing, size_of, map_all,
                                 unmap_nothing, options.get());
  cv::Mat rgba;
  // TIFFRGBAImageOK writes its reason into a buffer of 1024 characters.
  char message[1024] = "";
  if (tiff != nullptr && TIFFRGBAImageOK(tiff, message) != 0) {
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // CV_8UC4 gives each pixel four bytes, the size of the uint32_t that libtiff writes per pixel.
    rgba.create(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
    // R in the lowest byte of each pixel: the bytes of a little-endian machine are R, G, B, A.
    if (TIFFReadRGBAImageOriented(tiff, width, height, rgba.ptr<std::uint32_t>(), ORIENTATION_TOPLEFT, 1) == 0) {
      // Released so that a failed conversion returns an empty image.
      rgba.release();
    }
  }
  if (tiff != nullptr) TIFFClose(tiff);
  // TIFFRGBAImageOK's reason wins; otherwise the first error is reported, which may be empty.
  if (refusal != nullptr) *refusal = message[0] != '\0' ? std::string(message) : input.error;
  return rgba;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// An unsigned number of `size` bytes into `bytes` at `at`, in either byte order.
void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, std::size_t size, bool big_endian) {
  for (std::size_t i = 0; i < size; ++i) {
    bytes[at + (big_endian ? size - 1 - i : i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Reads from the highest address down, so the bytes 2A 00 give 42; `size` must be at most 4.
std::uint32_t little_endian_at(const Bytes& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// The values of the entry of `tag` in the first directory of a little-endian classic TIFF, with
// where each of them is kept and its size.
struct EntryValues {
  // The positions in the file of each value; this stays empty when the tag is absent.
  std::vector<std::size_t> places;
  // 2 for SHORT and 4 for any other type.
  std::size_t size = 0;
};

// The first directory's offset is at byte 4, and its 12-byte entries follow a 2-byte count. Values
// that fit in 4 bytes sit in the entry itself, while larger ones sit at the offset it holds: 3
// SHORTs need 6 bytes, so they are read from that offset.
EntryValues entry_values(const Bytes& tiff, std::uint16_t tag) {
  const std::size_t directory = little_endian_at(tiff, 4, 4);
  for (std::size_t i = 0, count = little_endian_at(tiff, directory, 2); i < count; ++i) {
    const std::size_t at = directory + 2 + 12 * i;
    if (little_endian_at(tiff, at, 2) != tag) continue;
    EntryValues values;
    values.size = little_endian_at(tiff, at + 2, 2) == TIFF_SHORT ? 2 : 4;
    const std::size_t values_count = little_endian_at(tiff, at + 4, 4);
    const std::size_t first = values_count * values.size <= 4 ? at + 8 : little_endian_at(tiff, at + 8, 4);
    for (std::size_t v = 0; v < values_count; ++v) values.places.push_back(first + v * values.size);
    return values;
  }
  return {};
}

}  // namespace

// Each chosen block is inflated, its last `extra` bytes are appended again, and the result is
// recompressed and added at the end of the file. The entry's offset and count are then pointed at
// the new stream, and the old stream stays unreferenced. A 100-byte block with `extra` 10 inflates
// to 110 bytes.
std::vector<std::uint8_t> with_deflate_streams_running_past(std::vector<std::uint8_t> tiff, std::size_t extra,
                                                            bool last_only) {
  const bool tiled = !entry_values(tiff, TIFFTAG_TILEOFFSETS).places.empty();
  const EntryValues offsets = entry_values(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS);
  const EntryValues counts = entry_values(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS);
  for (std::size_t i = last_only ? offsets.places.size() - 1 : 0; i < offsets.places.size(); ++i) {
    Bytes block = zlib_inflated(std::span(tiff).subspan(little_endian_at(tiff, offsets.places[i], offsets.size),
                                                        little_endian_at(tiff, counts.places[i], counts.size)));
    if (extra > block.size()) throw std::logic_error("more extra bytes than the block has");
    block.insert(block.end(), block.end() - static_cast<std::ptrdiff_t>(extra), block.end());
    const Bytes stream = zlib_deflated(block, Z_BEST_COMPRESSION);
    // A SHORT count cannot hold more than 65535.
    if (counts.size == 2 && stream.size() > 0xFFFF) throw std::logic_error("a stream too long for its byte count");
    // The file's size before the insertion is where the new stream starts.
    put(tiff, offsets.places[i], tiff.size(), offsets.size, false);
    put(tiff, counts.places[i], stream.size(), counts.size, false);
    tiff.insert(tiff.end(), stream.begin(), stream.end());
  }
  return tiff;
}

std::uint32_t strip_length(const std::vector<std::uint8_t>& tiff) {
  const EntryValues counts = entry_values(tiff, TIFFTAG_STRIPBYTECOUNTS);
  if (counts.places.size() != 1) throw std::logic_error("not a file of one strip");
  return little_endian_at(tiff, counts.places[0], counts.size);
}

// Example: a strip at offset 8 of length 100 ends at 108, and the directory, word-aligned, is at
// 110. A cut of 5 then removes 7 bytes, from 103 to 110, and moves the directory offset from 110
// to 103.
std::vector<std::uint8_t> with_strip_cut(std::vector<std::uint8_t> tiff, std::uint32_t cut,
                                         std::optional<std::uint32_t> count) {
  const EntryValues offsets = entry_values(tiff, TIFFTAG_STRIPOFFSETS);
  const EntryValues counts = entry_values(tiff, TIFFTAG_STRIPBYTECOUNTS);
  const std::uint32_t length = strip_length(tiff);
  if (cut > length) throw std::logic_error("more cut than the strip has");
  const std::size_t strip_end = little_endian_at(tiff, offsets.places[0], offsets.size) + length;
  const std::size_t directory = little_endian_at(tiff, 4, 4);
  // The padding that keeps the directory on a word goes too: the directory follows the strip.
  const std::size_t gap_end = directory >= strip_end ? directory : strip_end;
  const std::size_t removed = gap_end - strip_end + cut;
  // Every offset past the strip moves up: the directory's, and those of values kept outside it.
  const auto move_up = [&](std::size_t at) {
    const std::uint32_t offset = little_endian_at(tiff, at, 4);
    if (offset >= strip_end) put(tiff, at, offset - removed, 4, false);
  };
  move_up(4);
  std::size_t counts_entry = 0;
  for (std::size_t i = 0, entries = little_endian_at(tiff, directory, 2); i < entries; ++i) {
    const std::size_t at = directory + 2 + 12 * i;
    if (little_endian_at(tiff, at, 2) == TIFFTAG_STRIPBYTECOUNTS) counts_entry = at;
    const auto type = static_cast<std::uint16_t>(little_endian_at(tiff, at + 2, 2));
    // Values longer than 4 bytes are held outside the entry, so their offset moves up as well.
    if (little_endian_at(tiff, at + 4, 4) * image_codecs::tiff::type_size(type) > 4) move_up(at + 8);
  }
  if (count) {
    put(tiff, counts.places[0], *count, counts.size, false);
  } else {
    // Overwrites the entry's tag rather than its value, so the file keeps no StripByteCounts
    // entry.
    put(tiff, counts_entry, 65000, 2, false);
  }
  // The erase comes last, because every position patched above was read in the uncut file.
  tiff.erase(tiff.begin() + static_cast<std::ptrdiff_t>(strip_end - cut),
             tiff.begin() + static_cast<std::ptrdiff_t>(gap_end));
  return tiff;
}

// With no counts, the whole data is one block. The counts {10, 20, 30} give the starts {0, 10,
// 30}, and `offsets` = 2 keeps only {0, 10}. The starts are relative to the data, and bytes() adds
// where the data lands.
HandBuiltTiff& HandBuiltTiff::pixels(std::uint16_t offsets_tag, std::uint16_t counts_tag,
                                     std::vector<std::uint8_t> data, std::vector<std::uint32_t> counts,
                                     std::size_t offsets) {
  if (counts.empty()) counts = {static_cast<std::uint32_t>(data.size())};
  std::vector<std::uint32_t> starts;
  for (std::uint32_t start = 0; const std::uint32_t count : counts) {
    if (offsets == 0 || starts.size() < offsets) starts.push_back(start);
    start += count;
  }
  entries_.push_back({offsets_tag, TIFF_LONG, std::move(starts), Place::pixels});
  pixels_ = std::move(data);
  return entry(counts_tag, TIFF_LONG, std::move(counts));
}

// The offsets are taken as given, relative to the data's start, so blocks may overlap or leave
// gaps.
HandBuiltTiff& HandBuiltTiff::placed_pixels(std::uint16_t offsets_tag, std::uint16_t counts_tag,
                                            std::vector<std::uint8_t> data, std::vector<std::uint32_t> offsets,
                                            std::vector<std::uint32_t> counts) {
  entries_.push_back({offsets_tag, TIFF_LONG, std::move(offsets), Place::pixels});
  pixels_ = std::move(data);
  return entry(counts_tag, TIFF_LONG, std::move(counts));
}

// One value of 0, which bytes() turns into the pixel data's start.
HandBuiltTiff& HandBuiltTiff::pixel_offset(std::uint16_t tag) {
  entries_.push_back({tag, TIFF_LONG, {0}, Place::pixels});
  return *this;
}

// Each entry's count is the blob's length and its value is the blob's offset, filled in by
// bytes(). A second call replaces the earlier blob.
HandBuiltTiff& HandBuiltTiff::tags_of_one_blob(std::uint16_t first_tag, std::uint16_t tags,
                                               std::vector<std::uint8_t> blob) {
  for (std::uint16_t i = 0; i < tags; ++i) {
    entries_.push_back({static_cast<std::uint16_t>(first_tag + i), TIFF_UNDEFINED,
                        std::vector<std::uint32_t>{static_cast<std::uint32_t>(blob.size())}, Place::blob});
  }
  blob_ = std::move(blob);
  return *this;
}

// A value of 0.5 becomes 500000/1000000.
HandBuiltTiff& HandBuiltTiff::rationals(std::uint16_t tag, const std::vector<double>& values) {
  constexpr std::uint32_t denominator = 1'000'000;
  std::vector<std::uint32_t> fractions;
  for (const double value : values) {
    fractions.push_back(static_cast<std::uint32_t>(std::lround(value * denominator)));
    fractions.push_back(denominator);
  }
  return entry(tag, TIFF_RATIONAL, std::move(fractions));
}

// The file starts with the header, the entry count, the entries and a next-directory offset left
// zero. Values that do not fit in their entries are then appended in entry order, followed by the
// blob and then the pixel data.
std::vector<std::uint8_t> HandBuiltTiff::bytes() const {
  // Classic TIFF: an 8-byte header, a 2-byte count of 12-byte entries whose values fit in 4
  // bytes; BigTIFF: a 16-byte header, an 8-byte count of 20-byte entries whose values fit in 8.
  const std::size_t header = big_tiff_ ? 16 : 8, count_size = big_tiff_ ? 8 : 2, field = big_tiff_ ? 8 : 4;
  const std::size_t entry_size = 4 + 2 * field;
  std::vector<std::uint8_t> file(header + count_size + entry_size * entries_.size() + field, 0);
  const auto put_at = [&](std::size_t at, std::uint64_t value, std::size_t size) {
    put(file, at, value, size, big_endian_);
  };
  // "II" marks little-endian and "MM" big-endian.
  file[0] = file[1] = big_endian_ ? 'M' : 'I';
  put_at(2, big_tiff_ ? 43 : 42, 2);
  if (big_tiff_) {
    // A BigTIFF header gives the offset size 8 at byte 4, leaves bytes 6 and 7 zero, and puts the
    // first directory's offset at byte 8.
    put_at(4, 8, 2);
    put_at(8, header, 8);
  } else {
    put_at(4, header, 4);
  }
  put_at(header, entries_.size(), count_size);
  // The places of the offsets into the pixel data, each with its offset from the data's start.
  std::vector<std::pair<std::size_t, std::uint32_t>> pixel_offsets_at;
  std::vector<std::size_t> blob_offsets_at;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const std::size_t at = header + count_size + entry_size * i;
    put_at(at, e.tag, 2);
    put_at(at + 2, e.type, 2);
    if (e.place == Place::blob) {
      put_at(at + 4, e.values[0], field);
      blob_offsets_at.push_back(at + 4 + field);
      continue;
    }
    // Values are 4 bytes unless they are SHORT, in BigTIFF too.
    const std::size_t size = e.type == TIFF_SHORT ? 2 : 4;
    // A RATIONAL's count is the number of pairs, not of stored numbers.
    put_at(at + 4, e.type == TIFF_RATIONAL ? e.values.size() / 2 : e.values.size(), field);
    std::size_t value_at = at + 4 + field;
    // In classic TIFF, 2 SHORTs fit in the entry, but 3 SHORTs take 6 bytes and are appended after
    // it.
    if (e.values.size() * size > field) {
      value_at = file.size();
      put_at(at + 4 + field, value_at, field);
      file.resize(file.size() + e.values.size() * size);
    }
    for (std::size_t v = 0; v < e.values.size(); ++v) {
      put_at(value_at + v * size, e.values[v], size);
      // Recorded so that the data's start can be added once it is known.
      if (e.place == Place::pixels) pixel_offsets_at.emplace_back(value_at + v * size, e.values[v]);
    }
  }
  // The blob starts after every appended value, so its offset is only known here.
  for (const std::size_t at : blob_offsets_at) put_at(at, file.size(), field);
  file.insert(file.end(), blob_.begin(), blob_.end());
  // Pixel offsets are written in 4 bytes, matching their LONG type, even in BigTIFF.
  for (const auto& [at, offset] : pixel_offsets_at) put_at(at, file.size() + offset, 4);
  file.insert(file.end(), pixels_.begin(), pixels_.end());
  return file;
}

std::vector<std::uint8_t> old_style_jpeg_stream(int components, int luma_sampling) {
  // A grey stream for 1 component and an RGB source for any other count.
  return write_jpeg({.width = 16,
                     .height = 16,
                     .components = components,
                     .colour = components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                     .luma_sampling = luma_sampling,
                     .scans = {}});
}

// BitsPerSample holds one 8 for each component. The strip and JPEGInterchangeFormat both point at
// the stream's first byte, and both counts are its full length.
std::vector<std::uint8_t> old_style_jpeg_tiff(const std::vector<std::uint8_t>& jfif, int components) {
  const auto samples = static_cast<std::uint32_t>(components);
  return HandBuiltTiff()
      .number(TIFFTAG_IMAGEWIDTH, 16)
      .number(TIFFTAG_IMAGELENGTH, 16)
      .shorts(TIFFTAG_BITSPERSAMPLE, std::vector<std::uint32_t>(samples, 8))
      .number(TIFFTAG_COMPRESSION, COMPRESSION_OJPEG)
      .number(TIFFTAG_PHOTOMETRIC, components == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_YCBCR)
      .number(TIFFTAG_SAMPLESPERPIXEL, samples)
      .number(TIFFTAG_ROWSPERSTRIP, 16)
      .pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, jfif)
      .pixel_offset(TIFFTAG_JPEGIFOFFSET)
      .number(TIFFTAG_JPEGIFBYTECOUNT, static_cast<std::uint32_t>(jfif.size()))
      .bytes();
}

std::vector<std::uint8_t> row_of_four(std::vector<std::uint32_t> bits, std::uint16_t compression,
                                      std::uint16_t predictor, std::vector<std::uint8_t> data) {
  // The number of `bits` values sets the samples per pixel: 1 gives grey, and any other count
  // gives RGB.
  const auto samples = static_cast<std::uint32_t>(bits.size());
  HandBuiltTiff file;
  file.number(TIFFTAG_IMAGEWIDTH, 4)
      .number(TIFFTAG_IMAGELENGTH, 1)
      .shorts(TIFFTAG_BITSPERSAMPLE, std::move(bits))
      .number(TIFFTAG_COMPRESSION, compression)
      .number(TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)
      .number(TIFFTAG_SAMPLESPERPIXEL, samples);
  if (predictor != PREDICTOR_NONE) file.number(TIFFTAG_PREDICTOR, predictor);
  // The data becomes one strip of its own length, and no RowsPerStrip is written.
  return file.pixels(TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS, std::move(data)).bytes();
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
      // With 8 bits the bounds are -128 and 128, the upper one excluded; the shift is capped at 30
      // so that it stays inside an int.
      random.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(-(1 << std::min(bits - 1, 30))),
                  cv::Scalar::all(1 << std::min(bits - 1, 30)));
      break;
    default:
      // The upper bound is excluded, so 4 bits give values from 0 to 15.
      random.fill(image, cv::RNG::UNIFORM, 0.0, static_cast<double>(std::uint64_t{1} << bits));
  }
  return image;
}

std::vector<std::uint8_t> write_tiff_of_kind(const TiffKind& kind, std::uint64_t seed) {
  // The storage's bit count sets the value range, so the samples fit the bits that are written.
  return write_tiff(random_samples(kind.rows, kind.columns, kind.samples, kind.storage.bits, kind.depth, seed),
                    kind.storage);
}

}  // namespace morvalen::test

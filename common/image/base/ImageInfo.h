#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvalen::image_codecs {

enum class ImageFormat { png, jpeg, tiff, openexr };

// "PNG", "JPEG", "TIFF" or "OpenEXR".
const char* format_name(ImageFormat format);

// What a format's own decoding library reads from an image's header before it decodes a pixel.
// These are the figures that the size limits, the checks for data too short for the image and
// the memory budget are held to, and decoding refuses an image whose header then reads
// otherwise: no second reading of the header can hide another size or need.
struct ImageInfo {
  ImageFormat format = ImageFormat::png;
  std::size_t width = 0;
  std::size_t height = 0;
  // As stored: samples per pixel and bits per sample (for OpenEXR, the channels read and the bits
  // of the widest of them).
  unsigned channels = 0;
  unsigned bits = 0;
  // JPEG: the entropy coding is arithmetic, which bounds nothing of the data's length.
  bool arithmetic = false;
  // The most the decoder allocates beside the decoded image: its strip, tile, chunk or
  // coefficient buffers as the header sizes them, with what the library itself keeps. Decoding
  // holds libpng's and OpenEXR's core library's allocations to it in total, libjpeg only as it
  // places the coefficients of an image of several scans, and libtiff in each single allocation;
  // this code's PIZ buffers and OpenEXR's C++ reader are only estimated in it, not held.
  std::uint64_t working_bytes = 0;
};

// The most a format's library may allocate while inspection reads a header, before any budget is
// known: real headers take kilobytes, a preview image or an ICC profile a few megabytes.
inline constexpr std::uint64_t inspection_memory_limit = std::uint64_t{64} << 20;

// Why bytes give no image: a sentence a user reads, with the library's own reason where it helps
// ("the data ends before the last row (libpng: Not enough image data)").
using Refusal = std::string;

template <typename T>
using Decoded = std::expected<T, Refusal>;

// The refusal of data that the library found damaged or cut short, with its words for it:
// "the PNG data is damaged or cut short (libpng: Not enough image data)". Those words may quote
// the file: they are shown escaped (common/EscapedText.h).
Refusal damaged(ImageFormat format, const char* library, std::string_view reason);

// The refusal of an image in a form that its library or this code does not read, with what it
// holds: "the JPEG holds data libjpeg cannot decode (libjpeg: ...), which is not read". What it
// holds, with the library's words in it, is shown escaped.
Refusal not_read(ImageFormat format, std::string_view what);

// The refusal of an image whose decoding would take more memory than its header declared.
Refusal beyond_working_memory(ImageFormat format, std::uint64_t working_bytes);

// The refusal of a header whose reading would take its library more than inspection_memory_limit.
Refusal beyond_header_memory(ImageFormat format);

// The refusal of an image whose decoding found the machine short of memory: an allocation within
// what its header declared failed, which says nothing about its data.
Refusal out_of_memory(ImageFormat format, std::uint64_t working_bytes);

// What a library is held to while it reads, which a refusal at it names: the allowance every
// header is read within before anything is declared, or the working memory an image's header
// declared.
struct MemoryHeld {
  std::uint64_t bytes = 0;
  bool header_allowance = false;
};
inline constexpr MemoryHeld header_allowance{inspection_memory_limit, true};
constexpr MemoryHeld declared_working_memory(std::uint64_t bytes) { return {bytes, false}; }

// beyond_header_memory() or beyond_working_memory(), as `held` is.
Refusal beyond(ImageFormat format, MemoryHeld held);
// out_of_memory() of a decoding, or its like for a header being read.
Refusal out_of_memory(ImageFormat format, MemoryHeld held);
// The refusal of an image when the machine has no memory left even for a refusal's words: short
// enough that a Refusal holds them without allocating.
inline constexpr std::string_view no_memory_for_words = "out of memory";
static_assert(no_memory_for_words.size() <= Refusal().capacity());

// Whether a refusal is out_of_memory()'s or no_memory_for_words: the image may be sound, and
// decoding it again with more memory free may give it.
bool ran_out_of_memory(const Refusal& refusal);

// Whether an exception tells that an allocation failed: std::bad_alloc, or OpenCV's cv::Exception
// of cv::Error::StsNoMem, which a cv::Mat throws when it gets no memory.
bool tells_of_failed_allocation(const std::exception& error);
// An exception's own reason: for OpenCV's cv::Exception its short reason, not the text of what()
// that names OpenCV's version and source file.
std::string reason_of(const std::exception& error);

// Decoding holds the library to what inspection read: the same format and size, and no larger
// working need. A refusal naming the difference, or nothing.
std::optional<Refusal> differs_from_inspection(const ImageInfo& inspected, const ImageInfo& found);

}  // namespace morvalen::image_codecs

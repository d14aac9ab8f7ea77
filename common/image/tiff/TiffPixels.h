#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <span>

// The pixels libtiff decodes, put into the channels of the decoded image.
namespace morvalen::image_codecs::tiff {

// One row of libtiff's RGBA pixels (R in the low byte, A in the high one) as 1, 3 or 4 8-bit
// channels: grey by OpenCV's weights of R, G and B, BGR or BGRA.
void put_rgba_row(const std::uint32_t* source, std::size_t width, std::uint8_t* target, int channels);

// RGB to BGR, or RGBA to BGRA, in place in rows [first_row, end_row) of a 16-, 32- or 64-bit image.
void swap_red_and_blue(cv::Mat& image, int first_row, int end_row);

// Flips `bits` of every sample of the channels that take stored sample 0 (the grey of a grey
// image, with or without alpha) of a 16-bit image: minimum-is-white grey turned round.
void invert_grey(cv::Mat& image, const std::array<int, 4>& sources, std::uint16_t bits);

// `rows` rows of `values` samples of `bits` bits each (fewer than 16), packed from the high bit
// with each row starting on a byte, into 16-bit samples: each value in the high bits, as OpenCV
// scaled them. False, with nothing unpacked, when `packed` holds fewer rows or `target` has room
// for fewer values.
bool unpack_rows(std::span<const std::uint8_t> packed, std::size_t rows, std::size_t values, int bits,
                 std::span<std::uint16_t> target);

// Where a decoded strip or tile goes: its top left corner in the image, the pixels of it that lie
// in the image, and its width as stored.
struct BlockPlace {
  std::size_t x = 0, y = 0;
  std::size_t rows = 0, columns = 0;
  std::size_t stored_width = 0;
};

// The samples of a block of a 16-, 32- or 64-bit image into the image: each channel c takes
// stored sample sources[c] of its pixel, from the block's interleaved samples (`plane` < 0) or
// from the block of that plane alone, samples of the image's depth. False, with nothing put, when
// the rows of the place, at its stored width, take more bytes than `block` holds.
bool put_samples(std::span<const std::uint8_t> block, const BlockPlace& place, int stored_samples, int plane,
                 const std::array<int, 4>& sources, cv::Mat& image);

}  // namespace morvalen::image_codecs::tiff

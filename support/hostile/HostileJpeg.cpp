#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "support/JpegWriter.h"
#include "support/hostile/HostileImages.h"

namespace morvalen::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

JpegRecipe sized(int width, int height) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  return recipe;
}

// Where the frame header's marker (baseline or progressive) begins.
std::size_t frame_header_at(const Bytes& jpeg) {
  for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) return at;
  }
  throw std::runtime_error("no frame header");
}

// The frame header declaring another size than the data holds.
Bytes claiming(Bytes jpeg, int width, int height) {
  const std::size_t at = frame_header_at(jpeg);  // marker, length, precision, height, width
  jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[at + 6] = static_cast<std::uint8_t>(height);
  jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[at + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

// Where the frame header's process (the marker's code) and sample precision (after the marker
// and the segment's length) lie, from the start of its marker.
constexpr std::size_t frame_marker = 1, frame_precision = 4;

// The frame header with its byte at `offset` made `value`.
Bytes with_frame_byte(Bytes jpeg, std::size_t offset, std::uint8_t value) {
  jpeg[frame_header_at(jpeg) + offset] = value;
  return jpeg;
}

// A legal progressive script of one grey component that takes every coefficient to full
// precision one bit at a time: each of the 64 coefficients in a band of its own, first at the
// coarsest bit, then refined bit by bit. 64 × 11 scans, more than any encoder writes; its first
// `count` scans are a legal script too.
std::vector<jpeg_scan_info> bit_by_bit_scans(std::size_t count = 64 * 11) {
  constexpr int coarsest = 10;
  std::vector<jpeg_scan_info> scans;
  for (int coefficient = 0; coefficient < 64; ++coefficient) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = 0;
    scan.Ss = coefficient;
    scan.Se = coefficient;
    scan.Ah = 0;
    scan.Al = coarsest;
    scans.push_back(scan);
    for (int bit = coarsest; bit > 0; --bit) {
      scan.Ah = bit;
      scan.Al = bit - 1;
      scans.push_back(scan);
    }
  }
  scans.resize(count);
  return scans;
}

// The file without the scans at `cut` (counted from 0 in the file's order): each from its SOS
// marker through its entropy-coded data, up to the next marker that is neither a stuffed zero
// nor a restart.
Bytes without_scans(const Bytes& jpeg, std::initializer_list<int> cut) {
  Bytes kept(jpeg.begin(), jpeg.begin() + 2);
  int scan = 0;
  std::size_t at = 2;
  while (at + 3 < jpeg.size()) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xD9) break;
    std::size_t end = at + 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    if (marker == 0xDA) {
      while (end + 1 < jpeg.size() &&
             !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) {
        ++end;
      }
      if (std::ranges::find(cut, scan++) != cut.end()) {
        at = end;
        continue;
      }
    }
    kept.insert(kept.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  kept.insert(kept.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return kept;
}

}  // namespace

std::vector<HostileImage> hostile_jpeg_images() {
  const Bytes small = write_jpeg({});
  std::vector<HostileImage> images;

  // The scan of a 16×16 image under a frame header that declares 64×64: libjpeg meets the end
  // of the data three quarters early and would fill the rest.
  images.push_back({"jpeg-scan-short-of-its-frame.jpg", claiming(small, 64, 64), HostileOutcome::refused});

  // The file cut inside its scan, its end marker kept.
  Bytes cut(small.begin(), small.end() - 40);
  cut.insert(cut.end(), {0xFF, 0xD9});
  images.push_back({"jpeg-cut-inside-its-scan.jpg", cut, HostileOutcome::refused});

  // The file cut inside its scan, without an end marker.
  images.push_back({"jpeg-cut-without-end.jpg", Bytes(small.begin(), small.end() - 40), HostileOutcome::refused});

  // Scan data overwritten with ones (each byte 0xFF stuffed with a zero, as in a scan): a run of
  // ones longer than any Huffman code is no code at all.
  Bytes garbled = small;
  for (auto at = garbled.end() - 60; at + 1 < garbled.end() - 2; at += 2) {
    at[0] = 0xFF;
    at[1] = 0x00;
  }
  images.push_back({"jpeg-scan-garbled.jpg", garbled, HostileOutcome::refused});

  // Progressive files of more scans than are read, and one of as many as are read.
  JpegRecipe many_scans = sized(8, 8);
  many_scans.components = 1;
  many_scans.colour = JCS_GRAYSCALE;
  many_scans.scans = bit_by_bit_scans();
  images.push_back({"jpeg-704-scans.jpg", write_jpeg(many_scans), HostileOutcome::refused});
  many_scans.scans = bit_by_bit_scans(501);
  images.push_back({"jpeg-501-scans.jpg", write_jpeg(many_scans), HostileOutcome::refused});
  many_scans.scans = bit_by_bit_scans(500);
  images.push_back({"jpeg-500-scans.jpg", write_jpeg(many_scans), HostileOutcome::renders, 0, 8, 8});

  // Forms libjpeg does not decode, whose frame headers it refuses before any scan: 12-bit
  // samples, and the lossless process (SOF3); and a precision that no JPEG process has.
  images.push_back({"jpeg-12-bit-samples.jpg", with_frame_byte(small, frame_precision, 12), HostileOutcome::refused});
  images.push_back({"jpeg-lossless.jpg", with_frame_byte(small, frame_marker, 0xC3), HostileOutcome::refused});
  images.push_back({"jpeg-9-bit-samples.jpg", with_frame_byte(small, frame_precision, 9), HostileOutcome::refused});

  // Stray bytes after the start of the image: "FF 00", then two more that a walk taking "FF 00"
  // for a marker reads as its length, which lands it on the bytes of a 1×1 frame header inside
  // the application segment that follows. libjpeg skips the stray bytes and the segment, and
  // decodes the real frame, whose size is the one its header reading gives.
  Bytes hidden = write_jpeg(sized(256, 256));
  const Bytes decoy = {0xFF, 0x00, 0x00, 0x06, 0xFF, 0xE1, 0x00, 0x0F, 0xFF, 0xC0, 0x00,
                       0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00};
  hidden.insert(hidden.begin() + 2, decoy.begin(), decoy.end());
  images.push_back({"jpeg-frame-header-hidden-after-stray-bytes.jpg", hidden, HostileOutcome::renders, 0, 256, 256});

  JpegRecipe cmyk = sized(24, 8);
  cmyk.components = 4;
  cmyk.colour = JCS_CMYK;
  images.push_back({"jpeg-cmyk.jpg", write_jpeg(cmyk), HostileOutcome::renders, 0, 24, 8});
  JpegRecipe arithmetic = sized(17, 9);
  arithmetic.arithmetic = true;
  images.push_back({"jpeg-arithmetic.jpg", write_jpeg(arithmetic), HostileOutcome::renders, 0, 17, 9});

  // Files whose components have a scan each, with some of those scans cut out: libjpeg decodes a
  // component without a scan from coefficients of zero, mid-grey luma or neutral chroma, and
  // says nothing.
  JpegRecipe sequential = sized(16, 16);
  sequential.scans = one_scan_per_component(3, false);
  const Bytes scan_per_component = write_jpeg(sequential);
  images.push_back(
      {"jpeg-sequential-without-its-y-scan.jpg", without_scans(scan_per_component, {0}), HostileOutcome::refused});
  images.push_back(
      {"jpeg-sequential-without-its-cr-scan.jpg", without_scans(scan_per_component, {2}), HostileOutcome::refused});
  images.push_back({"jpeg-sequential-without-its-cb-and-cr-scans.jpg", without_scans(scan_per_component, {1, 2}),
                    HostileOutcome::refused});
  JpegRecipe progressive = sized(16, 16);
  progressive.scans = one_scan_per_component(3, true);
  images.push_back({"jpeg-progressive-without-its-cr-scans.jpg", without_scans(write_jpeg(progressive), {2, 5}),
                    HostileOutcome::refused});
  return images;
}

}  // namespace morvalen::test

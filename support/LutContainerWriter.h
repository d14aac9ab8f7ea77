#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Writes LUT container files for tests: an XMP packet of attributes and base64 payloads, each a
// PNG LUT image enciphered with Blowfish under a test key, in the form the container readers
// expect. Tests of every folder that opens containers link `morvalen_support`.
namespace morvalen::test {

using Bytes = std::vector<std::uint8_t>;

// The key fixtures encipher with by default: 32 printable bytes, so that a test can look for
// it in any message or file.
Bytes fixture_lut_key();

// A square LUT of `points` per axis (a perfect square: 4, 9, 16, 64, ...) as a 16-bit RGB PNG
// in the Hald layout (shaders/abi/color/LutLayout.h): an image of side sqrt(points)³ whose pixel
// k, in row-major order, holds entry k of the lattice (red fastest, then green, then blue), the
// mapping of that node's inputs i / (points − 1), each channel stored as round(65535 · value)
// clamped to [0, 65535].
using LutMapping = std::function<std::array<float, 3>(float red, float green, float blue)>;
Bytes make_hald_png(int points, const LutMapping& mapping);
// The identity LUT of `points` per axis in the same layout.
Bytes make_lut_png(int points);

class LutContainerWriter {
public:
  // The attribute record of a camera container is "clutAttributes", of a film or print
  // container "mlutAttributes"; both carry their payloads in "mlutClutList".
  enum class Kind { camera, film };

  explicit LutContainerWriter(Kind kind, Bytes key = fixture_lut_key());

  // An attribute by its name without prefix ("nsid", "datetime", ...), in the order given.
  LutContainerWriter& attribute(const std::string& name, const std::string& value);
  // The next item of the payload list: the LUT, enciphered when the packet is made.
  LutContainerWriter& payload(const Bytes& lut);
  // The next item of the payload list: this text as it is.
  LutContainerWriter& payload_text(const std::string& text);
  // The next item of the payload list: a record that is no payload, so the next payload takes
  // the following index.
  LutContainerWriter& payload_gap();
  // Enciphers each payload with a fresh cipher; by default one cipher enciphers them all in
  // turn, as the readers expect.
  LutContainerWriter& fresh_cipher_per_payload();

  std::string packet() const;
  // Writes the packet to `path`; throws std::runtime_error when it cannot.
  void write(const std::string& path) const;

private:
  enum class ItemKind { lut, text, gap };
  struct Item {
    ItemKind kind;
    Bytes lut;
    std::string text;
  };

  Kind kind_;
  Bytes key_;
  bool fresh_cipher_per_payload_ = false;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<Item> items_;
};

}  // namespace morvalen::test

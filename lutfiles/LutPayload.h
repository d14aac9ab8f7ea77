#pragma once

#include <cstdint>
#include <exiv2/value.hpp>
#include <vector>

#include "lutfiles/Blowfish.h"

namespace morvalen {

// A payload datum of a LUT container, deciphered.
struct LutPayload {
  enum class Kind {
    // Nothing to decipher: an empty text, or a record or list that the packet holds at the
    // payload's place (so that a payload can stand at a later index).
    none,
    // The deciphered bytes are an image.
    image,
    // The payload deciphers to something that is not an image: a wrong key or damaged data.
    not_an_image,
  };

  Kind kind = Kind::none;
  std::vector<std::uint8_t> lut;
};

// Base64-decodes the datum's text and deciphers it with `cipher`, whose chain runs on from the
// payload it deciphered before.
LutPayload decipher_payload(const Exiv2::Value& value, Blowfish& cipher);

// Whether the bytes are an encoded raster image that the image decoder reads, as a LUT must be.
bool is_decodable_image(const std::vector<std::uint8_t>& bytes);

}  // namespace morvalen

#pragma once

#include <cstdint>
#include <exiv2/value.hpp>
#include <vector>

#include "common/image/base/ImageInfo.h"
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
    // The machine ran out of memory while the deciphered bytes were decoded: whether they are an
    // image is not known.
    short_of_memory,
  };

  Kind kind = Kind::none;
  std::vector<std::uint8_t> lut;
  // Why the deciphered bytes gave no image (not_an_image, short_of_memory): the decoder's refusal.
  image_codecs::Refusal refusal;
};

// Base64-decodes the datum's text and deciphers it with `cipher`, whose chain runs on from the
// payload it deciphered before.
LutPayload decipher_payload(const Exiv2::Value& value, Blowfish& cipher);

// Whether the bytes are an encoded raster image that the image decoder reads, as a LUT must be:
// nothing when they are, else the decoder's refusal.
image_codecs::Decoded<void> decodable_image(const std::vector<std::uint8_t>& bytes);

}  // namespace morvalen

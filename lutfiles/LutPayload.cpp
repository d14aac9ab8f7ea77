/*
 * Turns a payload datum into LUT bytes: base64 text, then the shared cipher, then a trial image
 * decode. The decode's result sorts the payload as an image, as not an image, or as unknown for
 * lack of memory.
 */
#include "lutfiles/LutPayload.h"

#include <exiv2/xmp_exiv2.hpp>
#include <string>

#include "common/image/ImageCodecs.h"
#include "lutfiles/Base64.h"

namespace morvalen {

namespace {

// Exiv2 reports a record or a list of records as a datum of its own whose text is its kind
// ("type=\"Struct\""), ahead of the data inside it.
bool is_record_or_list(const Exiv2::Value& value) {
  // Only XMP values carry a record or list kind; any other value counts as plain text.
  const auto* xmp = dynamic_cast<const Exiv2::XmpValue*>(&value);
  return xmp != nullptr &&
         (xmp->xmpStruct() != Exiv2::XmpValue::xsNone || xmp->xmpArrayType() != Exiv2::XmpValue::xaNone);
}

}  // namespace

LutPayload decipher_payload(const Exiv2::Value& value, Blowfish& cipher) {
  LutPayload payload;
  if (is_record_or_list(value)) return payload;
  const std::string text = value.toString();
  std::vector<std::uint8_t> enciphered;
  base64::decode(std::vector<std::uint8_t>(text.begin(), text.end()), enciphered);
  // An empty decode leaves the cipher untouched, so the chain of later payloads does not move on
  // past it.
  if (enciphered.empty()) return payload;

  // Advances the shared cipher chain, so a later payload deciphers right only after this one.
  cipher.decrypt(enciphered, payload.lut);
  const auto decodable = decodable_image(payload.lut);
  payload.kind = decodable                                            ? LutPayload::Kind::image
                 : image_codecs::ran_out_of_memory(decodable.error()) ? LutPayload::Kind::short_of_memory
                                                                      : LutPayload::Kind::not_an_image;
  if (!decodable) payload.refusal = decodable.error();
  return payload;
}

image_codecs::Decoded<void> decodable_image(const std::vector<std::uint8_t>& bytes) {
  // A cache LUT file that is missing or unreadable reaches here as empty bytes and is refused with
  // this reason.
  if (bytes.empty()) return std::unexpected("there are no bytes");
  const auto image = image_codecs::decode(bytes);
  // The decoded image is thrown away; only whether decoding works matters.
  if (!image) return std::unexpected(image.error());
  return {};
}

}  // namespace morvalen

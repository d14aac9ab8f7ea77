/*
 * Converts the custom pop-up value to and from the host's coded form. Encoding writes the index as
 * a 32-bit integer under index_key, and decoding builds a new object from that integer. The coding
 * class links the class name to the decoder.
 */
#include "fxplug/params/PopUpButtonState.h"

namespace morvalen::fxplug {

namespace {

// A free function with the decoder signature the coding class stores; it returns the typed result
// as the base pointer.
std::shared_ptr<sdk::SecureCoding> decode(const sdk::KeyedCoder& coder) {
  return PopUpButtonState::init_with_coder(coder);
}

}  // namespace

std::shared_ptr<PopUpButtonState> PopUpButtonState::init_with_coder(const sdk::KeyedCoder& coder) {
  return std::make_shared<PopUpButtonState>(coder.decode_int32(index_key));
}

const sdk::CodingClass& PopUpButtonState::coding_class() {
  // Built once on first use and shared afterwards, so every object_class() call returns this same
  // instance.
  static const sdk::CodingClass value_class{"PopUpButtonState", supports_secure_coding(), &decode};
  return value_class;
}

void PopUpButtonState::encode_with_coder(sdk::KeyedCoder& coder) const { coder.encode_int32(index_key, index_); }

std::shared_ptr<sdk::SecureCoding> PopUpButtonState::copy() const { return std::make_shared<PopUpButtonState>(index_); }

bool PopUpButtonState::is_equal(const sdk::SecureCoding& other) const {
  const auto* state = dynamic_cast<const PopUpButtonState*>(&other);
  // The cast gives null for any other class, so such objects never compare equal.
  return state != nullptr && state->index_ == index_;
}

}  // namespace morvalen::fxplug

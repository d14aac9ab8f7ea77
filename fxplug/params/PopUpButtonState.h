#pragma once

#include <cstdint>
#include <memory>

#include "fxplug/sdk/Coding.h"

namespace morvalen::fxplug {

// The value of a custom pop-up parameter as it crosses to the host: the selected index, coded
// under "PopUpButtonState_INDEX".
class PopUpButtonState final : public sdk::SecureCoding {
public:
  static constexpr const char* index_key = "PopUpButtonState_INDEX";

  explicit PopUpButtonState(std::int32_t index = 0) : index_(index) {}

  static bool supports_secure_coding() { return true; }
  static std::shared_ptr<PopUpButtonState> init_with_coder(const sdk::KeyedCoder& coder);
  // The class the host decodes values of a custom pop-up with.
  static const sdk::CodingClass& coding_class();

  const sdk::CodingClass& object_class() const override { return coding_class(); }
  void encode_with_coder(sdk::KeyedCoder& coder) const override;
  std::shared_ptr<sdk::SecureCoding> copy() const override;
  // Equal to another PopUpButtonState with the same index; never to an object of another class.
  bool is_equal(const sdk::SecureCoding& other) const override;

  std::int32_t index() const { return index_; }
  void set_index(std::int32_t index) { index_ = index; }

private:
  std::int32_t index_;
};

}  // namespace morvalen::fxplug

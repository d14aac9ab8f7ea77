#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace morvalen::fxplug::sdk {

class Data;

// A blob as the host hands it over: shared, immutable, and null where the host passes none.
using DataRef = std::shared_ptr<const Data>;

// An immutable byte blob, the host's opaque storage for a plug-in state. It holds its own copy
// of the bytes it was made from.
class Data {
public:
  // A blob holding a copy of `length` bytes at `bytes` (which may be null when `length` is 0).
  static DataRef with_bytes(const void* bytes, std::size_t length);

  // The first byte; null for an empty blob.
  const void* bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::size_t length() const { return bytes_.size(); }
  // The bytes as text, without any added terminator.
  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }

private:
  explicit Data(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  std::vector<char> bytes_;
};

}  // namespace morvalen::fxplug::sdk

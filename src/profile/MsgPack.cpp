#include "src/profile/MsgPack.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace morvalen::profile {

namespace {

// Walks the first value of a MessagePack byte sequence without recursion and throws when its
// arrays and maps nest deeper than the limit. Truncated or malformed data ends the walk quietly:
// the decoder that runs next reports it with its own message.
class DepthCheck {
public:
  DepthCheck(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void run() {
    std::vector<std::uint64_t> pending;  // children still to read in each open container
    while (pos_ < size_) {
      std::uint64_t children = 0;
      if (!skip_value(children)) return;
      if (children > 0) {
        pending.push_back(children);
        if (pending.size() > msgpack_max_depth) {
          throw std::runtime_error("MessagePack data nested deeper than " + std::to_string(msgpack_max_depth) +
                                   " levels");
        }
        continue;
      }
      while (!pending.empty() && --pending.back() == 0) pending.pop_back();
      if (pending.empty()) return;
    }
  }

private:
  // Reads an unsigned big-endian length of `bytes` bytes; false when the data end first.
  bool read_length(std::size_t bytes, std::uint64_t& value) {
    if (size_ - pos_ < bytes) return false;
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | data_[pos_++];
    return true;
  }

  bool skip(std::uint64_t bytes) {
    if (size_ - pos_ < bytes) return false;
    pos_ += static_cast<std::size_t>(bytes);
    return true;
  }

  // Skips one value's header and payload; containers report their number of children instead.
  bool skip_value(std::uint64_t& children) {
    const std::uint8_t type = data_[pos_++];
    std::uint64_t length = 0;
    if (type <= 0x7f || type >= 0xe0) return true;                    // fixint
    if (type <= 0x8f) return (children = 2u * (type & 0x0fu)), true;  // fixmap
    if (type <= 0x9f) return (children = type & 0x0fu), true;         // fixarray
    if (type <= 0xbf) return skip(type & 0x1fu);                      // fixstr
    switch (type) {
      case 0xc0:
      case 0xc2:
      case 0xc3:
        return true;
      case 0xc4:
      case 0xd9:
        return read_length(1, length) && skip(length);
      case 0xc5:
      case 0xda:
        return read_length(2, length) && skip(length);
      case 0xc6:
      case 0xdb:
        return read_length(4, length) && skip(length);
      case 0xc7:
        return read_length(1, length) && skip(length + 1);
      case 0xc8:
        return read_length(2, length) && skip(length + 1);
      case 0xc9:
        return read_length(4, length) && skip(length + 1);
      case 0xcc:
      case 0xd0:
        return skip(1);
      case 0xcd:
      case 0xd1:
        return skip(2);
      case 0xca:
      case 0xce:
      case 0xd2:
        return skip(4);
      case 0xcb:
      case 0xcf:
      case 0xd3:
        return skip(8);
      case 0xd4:
        return skip(2);
      case 0xd5:
        return skip(3);
      case 0xd6:
        return skip(5);
      case 0xd7:
        return skip(9);
      case 0xd8:
        return skip(17);
      case 0xdc:
        return read_length(2, children);
      case 0xdd:
        return read_length(4, children);
      case 0xde:
        return read_length(2, length) && ((children = 2 * length), true);
      case 0xdf:
        return read_length(4, length) && ((children = 2 * length), true);
      default:
        return false;  // 0xc1 is never used
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encode_msgpack(const nlohmann::json& json) { return nlohmann::json::to_msgpack(json); }

nlohmann::json decode_msgpack(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  DepthCheck(bytes, size).run();
  return nlohmann::json::from_msgpack(bytes, bytes + size, /*strict=*/true);
}

}  // namespace morvalen::profile

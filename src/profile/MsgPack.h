#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace morvalen::profile {

// Deepest nesting of arrays and maps that a stored record may have. Records nest two or three
// levels; the limit keeps a damaged blob from exhausting the stack of the recursive decoder.
inline constexpr std::size_t msgpack_max_depth = 128;

// The MessagePack encoding of a JSON value, as the databases store it.
std::vector<std::uint8_t> encode_msgpack(const nlohmann::json& json);

// Decodes exactly one MessagePack value (strict: no trailing bytes). Damaged data throws the
// JSON library's parse error, or std::runtime_error when it nests deeper than msgpack_max_depth.
nlohmann::json decode_msgpack(const void* data, std::size_t size);

}  // namespace morvalen::profile

#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// File work shared by the two LUT container readers: their cache files and the container file.
namespace morvalen::lut_cache {

using Bytes = std::vector<std::uint8_t>;

// The cache folder, "/" unless it already ends with one, the prefix ("clut_" or "mlut_") and the
// decimal string hash of the container path exactly as given.
std::string base_path(const std::string& cache_dir, const char* prefix, const std::string& container_path);

// Whether an open may read the cache: not reloading, and a cache folder that is given and
// writable.
bool may_read(const std::string& cache_dir, bool reload);

// The key of the cache files' cipher: the profile key, or eight zero bytes when none is given.
Bytes cipher_key(const Bytes& key);

// The LUT of one cache file, deciphered with a fresh cipher of cipher_key(key). Empty when the
// file cannot be read (as read_file below says) or is not a cipher text of that key.
Bytes read_lut(const std::string& path, const Bytes& key);
// Enciphers the LUT with a fresh cipher of cipher_key(key) and writes it with write_file.
bool write_lut(const std::string& path, const Bytes& key, const Bytes& lut);

// Writes the LUT files (each enciphered with write_lut) and removes those without a LUT (left
// from a cache that counted more), then writes the ".meta" text, which makes the cache valid: a
// reader that finds the new ".meta" finds the LUT files it was written with. When a file cannot
// be written or removed, the ".meta" file is removed rather than left beside LUT files it was not
// written with, and the result is false.
struct LutFile {
  std::string path;
  const Bytes* lut;  // null: the cache holds no such file
};
bool write_cache(const std::string& meta_path, const std::string& meta, const std::vector<LutFile>& luts,
                 const Bytes& key);

// Logs that the cache of `meta_path` is passed over as damaged, and why.
void report_damaged(const std::string& meta_path, const std::string& reason);

// Whether a file or folder exists at `path`.
bool exists(const std::string& path);

// Writes the bytes to a new temporary file beside `path` and renames it over `path`, so that a
// reader sees the old file or the whole new one, never a part. False when any step fails; the
// temporary file is then removed.
bool write_file(const std::string& path, const void* data, std::size_t size);

// The whole file; nothing when it is missing, cannot be read, is no regular file or is larger
// than any LUT container. Cache and container files are read alike: a pipe or a device in
// their place is refused before it is read, so it never blocks.
std::optional<std::string> read_file(const std::string& path);

// The first JSON value of a cache's ".meta" file (what follows it is ignored); nothing when the
// file cannot be read as read_file says. Throws when it holds no JSON.
std::optional<nlohmann::json> read_meta(const std::string& path);

}  // namespace morvalen::lut_cache

#include "lutfiles/LutCacheFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

#include "common/BoundedRead.h"
#include "common/FileUtils.h"
#include "common/Log.h"
#include "common/StringHash.h"
#include "lutfiles/Blowfish.h"

namespace morvalen::lut_cache {

namespace {

// The most a container or a cache file may hold: far more than any LUT a profile uses (a 65³ LUT
// as a 16-bit image is about 3 MB), and far less than would exhaust memory.
constexpr std::size_t max_lut_file_bytes = std::size_t{1} << 30;
// The attribute texts of a container: a few kilobytes.
constexpr std::size_t max_meta_file_bytes = std::size_t{16} << 20;

// The whole regular file into a string or a byte vector, within `limit`; nothing when it is
// missing, unreadable, larger, or no regular file (a pipe would block the render for ever).
template <typename Buffer>
std::optional<Buffer> read_whole_file(const std::string& path, std::size_t limit) {
  auto bytes = file::read_bounded(path, limit);
  if (!bytes) return std::nullopt;
  if constexpr (std::is_same_v<Buffer, Bytes>) {
    return std::move(*bytes);
  } else {
    return Buffer(bytes->begin(), bytes->end());
  }
}

// Removes the file; true when it is gone or was never there.
bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

std::string base_path(const std::string& cache_dir, const char* prefix, const std::string& container_path) {
  std::string path = cache_dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + prefix + std::to_string(string_hash(container_path));
}

bool may_read(const std::string& cache_dir, bool reload) {
  return !reload && !cache_dir.empty() && !platform::access(cache_dir, W_OK);
}

Bytes cipher_key(const Bytes& key) { return key.empty() ? Bytes(8, 0) : key; }

Bytes read_lut(const std::string& path, const Bytes& key) {
  Bytes lut;
  if (const auto enciphered = read_whole_file<Bytes>(path, max_lut_file_bytes))
    Blowfish(cipher_key(key)).decrypt(*enciphered, lut);
  return lut;
}

bool write_lut(const std::string& path, const Bytes& key, const Bytes& lut) {
  Bytes enciphered;
  Blowfish(cipher_key(key)).encrypt(lut, enciphered);
  return write_file(path, enciphered.data(), enciphered.size());
}

bool write_cache(const std::string& meta_path, const std::string& meta, const std::vector<LutFile>& luts,
                 const Bytes& key) {
  bool written = true;
  for (const auto& file : luts) {
    if (!written) break;
    written = file.lut != nullptr ? write_lut(file.path, key, *file.lut) : remove_file(file.path);
  }
  if (written && write_file(meta_path, meta.data(), meta.size())) return true;
  ::unlink(meta_path.c_str());
  return false;
}

void report_damaged(const std::string& meta_path, const std::string& reason) {
  log::warning(true, "LUT cache %s is damaged (%s): the container is read again", meta_path.c_str(), reason.c_str());
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
  return file::replace_file(path, data, size, 0600, false).error == 0;
}

std::optional<std::string> read_file(const std::string& path) {
  return read_whole_file<std::string>(path, max_lut_file_bytes);
}

std::optional<nlohmann::json> read_meta(const std::string& path) {
  const auto text = read_whole_file<std::string>(path, max_meta_file_bytes);
  if (!text) return std::nullopt;
  nlohmann::json meta;
  std::istringstream(*text) >> meta;  // what follows the JSON value is ignored
  return meta;
}

}  // namespace morvalen::lut_cache

#include "lutfiles/LutCacheFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/FileUtils.h"
#include "common/Log.h"
#include "common/StringHash.h"
#include "lutfiles/Blowfish.h"

namespace morvalen::lut_cache {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The whole file into a string or a byte vector; nothing when it cannot be opened or read.
template <typename Buffer>
std::optional<Buffer> read_whole_file(const std::string& path) {
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  Buffer buffer;
  struct stat info {};
  if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)) {
    buffer.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[1 << 16];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    buffer.insert(buffer.end(), chunk, chunk + count);
  if (std::ferror(file.get())) return std::nullopt;
  return buffer;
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
  if (const auto enciphered = read_whole_file<Bytes>(path)) Blowfish(cipher_key(key)).decrypt(*enciphered, lut);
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

std::optional<std::string> read_file(const std::string& path) { return read_whole_file<std::string>(path); }

}  // namespace morvalen::lut_cache

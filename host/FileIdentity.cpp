/*
 * Resolves paths to device and inode numbers so that different spellings of one place compare
 * equal; split_path feeds entry_identity, which keys an entry by its folder's identity plus its
 * name, while file_identity keys the file itself.
 */
#include "host/FileIdentity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace morvalen::host {

PathParts split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

EntryIdentity entry_identity(const std::string& path) {
  const PathParts parts = split_path(path);
  struct stat folder {};
  // An empty, "." or ".." last part names no entry inside the folder, so such paths fall back to
  // the normalised absolute path.
  const bool plain_name = !parts.name.empty() && parts.name != "." && parts.name != "..";
  if (plain_name && ::stat(parts.folder.c_str(), &folder) == 0) return {folder.st_dev, folder.st_ino, parts.name};
  std::error_code ignored;
  return {0, 0, std::filesystem::absolute(path, ignored).lexically_normal().string()};
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace morvalen::host

#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

namespace morvalen::host {

// A path's folder and name, split at the last "/": "a/b.png" → "a", "b.png"; "b.png" → ".";
// "/b.png" → "/".
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts split_path(const std::string& path);

// Where a path leads, whatever its spelling: the folder it names by device and inode (reached
// through any "..", "." or link) and the name in it. For a path whose folder does not exist, the
// normalised absolute path stands in.
struct EntryIdentity {
  dev_t folder_device = 0;
  ino_t folder_inode = 0;
  std::string name;  // or the normalised path
  friend auto operator<=>(const EntryIdentity&, const EntryIdentity&) = default;
};
EntryIdentity entry_identity(const std::string& path);

// The file a path opens, following links, by device and inode: equal for hard links and links
// to one file. Nothing when nothing is there.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace morvalen::host

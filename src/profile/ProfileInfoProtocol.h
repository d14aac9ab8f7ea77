#pragma once

#include <cstdint>
#include <string>

namespace morvalen::network {

// The leading part of every profile catalogue record, shared by film, print and camera profiles.
// The JSON key of each member is its name.
struct ProfileInfoProtocol {
  std::string id;
  std::string url;
  std::uint64_t file_size = 0;
  std::int32_t revision = 0;
  std::int64_t updated_at = 0;
  // The LUT file's path relative to the user's storage folder, beginning with "/".
  std::string local_path;
  std::string caption;
  std::string description;
  std::string author;
  std::string maintainer;
  std::string tags;  // one text, not a list
  bool is_published = false;
  bool is_photo_enabled = true;
  bool is_video_enabled = true;

  bool operator==(const ProfileInfoProtocol&) const = default;
};

}  // namespace morvalen::network

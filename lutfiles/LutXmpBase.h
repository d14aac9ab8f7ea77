#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "common/Expected.h"
#include "lutfiles/LutAttributes.h"
#include "lutfiles/LutCacheFiles.h"

namespace morvalen::impl {

// What the camera and the film LUT containers share: the container path, the cache folder, the
// attributes with the getters of the names both kinds carry, and the cache paths. `Container`
// provides `kind` ("clut" or "mlut", the start of its messages), `cache_prefix` and
// `meta_prefix()`, the key prefix of its attributes.
template <typename Container>
class LutXmpBase {
public:
  // A copy of the value of the attribute `name` (without prefix), or null.
  std::unique_ptr<Exiv2::Value> get_value(const std::string& name) const {
    return attributes_.copy(Container::meta_prefix() + name);
  }

  std::string get_cache_path() const { return lut_cache::base_path(cache_dir_, Container::cache_prefix, path_); }
  std::string get_cache_meta_path() const { return get_cache_path() + ".meta"; }

  std::int32_t get_revision() const { return attribute_int(find("nsrevision"), 0); }
  std::string get_author() const { return attribute_text(find("nsauthor")); }
  std::string get_caption() const { return attribute_text(find("nscaption")); }
  std::string get_description() const { return attribute_text(find("nsdescription")); }
  std::string get_maintainer() const { return attribute_text(find("nsmaintainer")); }
  std::string get_tags() const { return attribute_text(find("nstags")); }
  // The "datetime" text as an ISO 8601 time; the current time when it is absent.
  std::time_t get_datetime() const { return attribute_time(find("datetime")); }
  bool is_photo_enabled() const { return attribute_flag(find("nsisPhotoEnabled")); }
  bool is_video_enabled() const { return attribute_flag(find("nsisVideoEnabled")); }

protected:
  LutXmpBase() = default;
  LutXmpBase(std::string path, std::string cache_dir) : path_(std::move(path)), cache_dir_(std::move(cache_dir)) {}

  const Exiv2::Value* find(const std::string& name) const { return attributes_.find(Container::meta_prefix() + name); }

  // Reads the whole container file and parses it; 502 when it cannot be read.
  static expected<Container> read_container(const std::string& path, const std::vector<std::uint8_t>& key,
                                            const std::string& cache_dir) {
    const auto text = lut_cache::read_file(path);
    if (!text) {
      return unexpected_error({CommonError::not_found, error_string("%s xmp file %s could not be opened or found",
                                                                    Container::kind, path.c_str())});
    }
    return Container::parse(*text, key, path, cache_dir);
  }

  std::string path_;
  std::string cache_dir_;
  LutAttributes attributes_;
};

}  // namespace morvalen::impl

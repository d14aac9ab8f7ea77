#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Expected.h"
#include "lutfiles/LutXmpBase.h"

namespace morvalen {

// A camera profile's LUT container file (".clut"): an XMP packet of attributes and one base64
// payload, the LUT image enciphered under the profile key. Opening it with a cache folder keeps
// the attributes and the LUT (enciphered again) there, so later opens skip the XMP decoding.
// Open and Create come from the base; the payload is "clutList[1]".
class CameraLutXmp : public impl::LutXmpBase<CameraLutXmp> {
public:
  // Decodes a packet and writes the cache when a cache folder is given. A cache that cannot be
  // written is logged and skipped: the container is still returned.
  static expected<CameraLutXmp> parse(const std::string& text, const Bytes& key, const std::string& path,
                                      const std::string& cache_dir);

  CameraLutXmp() = default;

  std::string get_cache_clut_path() const { return get_cache_path() + ".clut"; }
  static const std::vector<std::string>& get_key_list();

  std::int32_t get_order() const;
  // The "nsid" text when present, even empty; else vendor + "-" + model + "-" + format.
  std::string get_id() const;
  std::string get_vendor() const;
  std::string get_model() const;
  std::string get_format() const;
  // The deciphered LUT image bytes; empty without a key or a payload.
  const Bytes& get_clut() const { return clut_; }

  static constexpr const char* kind = "clut";
  static constexpr const char* cache_prefix = "clut_";
  static const std::string& meta_prefix();

private:
  friend class impl::LutXmpBase<CameraLutXmp>;

  CameraLutXmp(std::string path, std::string cache_dir) : LutXmpBase(std::move(path), std::move(cache_dir)) {}

  // The container from its cache; nothing when the cache is missing or does not hold an image.
  // A ".meta" that is no JSON or has no "meta" list throws.
  static std::optional<CameraLutXmp> read_cache(const std::string& path, const Bytes& key,
                                                const std::string& cache_dir);
  std::string cache_meta() const;
  std::vector<lut_cache::LutFile> cache_luts() const;
  // The one payload "clutList[1]"; its deciphered bytes are the LUT.
  static bool is_payload_key(const std::string& key);
  static std::string payload_label(const std::string& key);
  void take_payload(LutPayload payload);

  Bytes clut_;
};

}  // namespace morvalen

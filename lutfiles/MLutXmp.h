#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Expected.h"
#include "lutfiles/LutXmpBase.h"

namespace morvalen {

// A film or print profile's LUT container file (".mlut"): an XMP packet of attributes and up to
// three base64 payloads, LUT images enciphered under the profile key as one cipher stream (each
// payload continues the chain of the one before it). Opening it with a cache folder keeps the
// attributes and each LUT (enciphered again, each file on its own) there.
// Open and Create come from the base, with "mlut" messages. Payloads "clutList[1]" to
// "clutList[3]" are deciphered in the order the packet delivers them.
class MLutXmp : public impl::LutXmpBase<MLutXmp> {
public:
  static expected<MLutXmp> parse(const std::string& text, const Bytes& key, const std::string& path,
                                 const std::string& cache_dir);

  MLutXmp() = default;

  // The cache file of LUT `index` (from 0): the cache path + ".clut" + the index.
  std::string get_cache_clut_path(int index) const { return get_cache_path() + ".clut" + std::to_string(index); }
  static const std::vector<std::string>& get_key_list();

  // The "nsid" text when present; else the caption when not empty; else get_name().
  std::string get_id() const;
  // The container's file name without its extension: "/a/b/stock.mlut" gives "stock".
  std::string get_name() const;
  std::int32_t get_color_type() const;
  std::int32_t get_ISO_index() const;
  std::int32_t get_expand_mode() const;
  float get_expand_impact() const;
  std::int32_t get_film_type() const;
  bool is_printed() const;
  bool is_print_media() const;
  // The deciphered LUT images in the order of their payloads; empty without a key.
  const std::vector<Bytes>& get_cluts() const { return cluts_; }

  static constexpr const char* kind = "mlut";
  static constexpr const char* cache_prefix = "mlut_";
  static const std::string& meta_prefix();
  // A packet carries at most this many payloads, and a cache at most this many LUT files.
  static constexpr std::size_t max_luts = 3;

private:
  friend class impl::LutXmpBase<MLutXmp>;

  MLutXmp(std::string path, std::string cache_dir) : LutXmpBase(std::move(path), std::move(cache_dir)) {}

  // The container from its cache; nothing when there is no ".meta" file, its "lut_count" is not
  // an unsigned integer from 1 to max_luts, or the LUT files are not exactly the counted ones,
  // each holding an image. A ".meta" that is no JSON or has no "meta" list throws.
  static std::optional<MLutXmp> read_cache(const std::string& path, const Bytes& key, const std::string& cache_dir);
  std::string cache_meta() const;
  std::vector<lut_cache::LutFile> cache_luts() const;
  // Payloads "clutList[1]" to "clutList[3]", named by their key in messages; their images are
  // kept in order.
  static bool is_payload_key(const std::string& key);
  static std::string payload_label(const std::string& key);
  void take_payload(LutPayload payload);

  std::vector<Bytes> cluts_;
};

}  // namespace morvalen

/*
 * Reads a film LUT container, whose attributes sit under the mlutAttributes prefix and whose
 * payloads are the clutList[1] to [3] items, kept as LUTs in packet order. Its cache is a ".meta"
 * JSON holding "lut_count" and the attribute list, plus one enciphered file per LUT, numbered from
 * 0. read_cache checks the count, stray files, the attributes and that every LUT decodes before it
 * returns a container. The getters read the attributes by name, each with a fallback when absent.
 */
#include "lutfiles/MLutXmp.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "common/FileUtils.h"
#include "lutfiles/LutPayload.h"

namespace morvalen {

namespace {

// The prefix ends in "rdf:", so find("nsid") looks up the full key with "nsid" added to it.
const std::string xmp_meta_prefix = "Xmp.Morvalen.mlutAttributes.undo[1]/rdf:";
const std::string xmp_clut_prefix = "Xmp.Morvalen.mlutClutList.undo[1]/rdf:";
// Only these three keys are payloads; any other datum, clutList[4] for one, is kept as an
// attribute.
const std::vector<std::string> xmp_clut_keys = {xmp_clut_prefix + "clutList[1]", xmp_clut_prefix + "clutList[2]",
                                                xmp_clut_prefix + "clutList[3]"};
// The attribute names in the order of get_key_list().
const std::vector<std::string> keys = {"nsid",
                                       "nscaption",
                                       "nsdescription",
                                       "nsrevision",
                                       "nscolorType",
                                       "nsISOIndex",
                                       "nsexpandBlendingMode",
                                       "nsexpandImpact",
                                       "nsauthor",
                                       "nsmaintainer",
                                       "nslutSize",
                                       "nsfilmType",
                                       "nslutType",
                                       "nsisPrinted",
                                       "nsisPrintMedia",
                                       "nsisPhotoEnabled",
                                       "nsisVideoEnabled",
                                       "nstags",
                                       "serial",
                                       "datetime"};

}  // namespace

const std::string& MLutXmp::meta_prefix() { return xmp_meta_prefix; }

const std::vector<std::string>& MLutXmp::get_key_list() { return keys; }

std::optional<MLutXmp> MLutXmp::read_cache(const std::string& path, const Bytes& key, const std::string& cache_dir) {
  MLutXmp container(path, cache_dir);
  const std::string meta_path = container.get_cache_meta_path();
  const std::optional<nlohmann::json> read = lut_cache::read_meta(meta_path);
  // A missing ".meta" is just no cache and is not logged; a ".meta" that holds no JSON throws and
  // is logged by the caller.
  if (!read) return std::nullopt;
  const nlohmann::json& meta = *read;
  // Logs here and returns nothing; exceptions thrown below are logged by the base's
  // cached_container instead.
  const auto damaged = [&](const std::string& reason) -> std::optional<MLutXmp> {
    lut_cache::report_damaged(meta_path, reason);
    return std::nullopt;
  };

  // This reader writes the count as an unsigned integer, never more than a packet has payloads,
  // and exactly as many LUT files: any other count (none, text, a fraction, a negative or huge
  // number, fewer or more than the files) marks a damaged cache.
  const auto count = meta.find("lut_count");
  // nlohmann stores non-negative integers as unsigned, so -1 (signed) and 2.0 (float) both fail
  // here.
  if (count == meta.end() || !count->is_number_unsigned()) return damaged("no LUT count");
  const auto luts = count->get<std::uint64_t>();
  // A container with no image payload writes a count of 0, so its cache is never served and the
  // file is read on each open.
  if (luts == 0 || luts > max_luts) return damaged("a LUT count out of range");
  // Example: with a count of 2, a file left at index 2 or above, below max_luts, marks the cache
  // as damaged.
  for (std::size_t index = luts; index < max_luts; ++index) {
    if (lut_cache::exists(container.get_cache_clut_path(static_cast<int>(index)))) {
      return damaged("more LUT files than counted");
    }
  }
  // Throws when "meta" is missing or is not a non-empty list.
  container.attributes_.read_json(meta.at("meta"));
  for (std::size_t index = 0; index < luts; ++index) {
    // read_lut gives empty bytes for a missing file or one enciphered under another key; the check
    // below turns that into damage.
    container.cluts_.push_back(lut_cache::read_lut(container.get_cache_clut_path(static_cast<int>(index)), key));
  }
  for (const auto& clut : container.cluts_) {
    if (const auto decodable = decodable_image(clut); !decodable) {
      return damaged("a counted LUT file is missing or holds no image: " + decodable.error());
    }
  }
  return container;
}

expected<MLutXmp> MLutXmp::parse(const std::string& text, const Bytes& key, const std::string& path,
                                 const std::string& cache_dir) {
  // Unlike Open, this writes the cache without any check.
  return parse_and_cache(text, key, path, cache_dir);
}

bool MLutXmp::is_payload_key(const std::string& key) {
  return std::find(xmp_clut_keys.begin(), xmp_clut_keys.end(), key) != xmp_clut_keys.end();
}

// Inserted after "LUT" in messages, e.g. "holds a LUT (Xmp...clutList[2]) that ...".
std::string MLutXmp::payload_label(const std::string& key) { return " (" + key + ")"; }

void MLutXmp::take_payload(LutPayload payload) {
  // Payloads of kind none are dropped, so indexes close up: a record at clutList[1] and an image
  // at clutList[2] give a single LUT at index 0.
  if (payload.kind == LutPayload::Kind::image) cluts_.push_back(std::move(payload.lut));
}

std::string MLutXmp::cache_meta() const {
  return nlohmann::json{{"lut_count", cluts_.size()}, {"meta", attributes_.to_json()}}.dump();
}

std::vector<lut_cache::LutFile> MLutXmp::cache_luts() const {
  // Every file a cache may hold: those past the count are removed.
  std::vector<lut_cache::LutFile> files;
  // The indexes from the LUT count up to max_luts get a null LUT and are removed. A rewrite with
  // fewer LUTs thus leaves no file that read_cache would take as more files than counted.
  for (std::size_t index = 0; index < std::max(max_luts, cluts_.size()); ++index) {
    files.push_back({get_cache_clut_path(static_cast<int>(index)), index < cluts_.size() ? &cluts_[index] : nullptr});
  }
  return files;
}

std::string MLutXmp::get_id() const {
  // An "nsid" that is present wins even when empty; only an absent one falls through to the
  // caption, then the file name.
  if (const Exiv2::Value* id = find("nsid")) return id->toString();
  if (std::string caption = get_caption(); !caption.empty()) return caption;
  return get_name();
}

std::string MLutXmp::get_name() const { return file::deleting_extension(file::last_component(path_)); }

// Absent attributes fall back to these values: ISO index 100, expand impact 1.0, and 0 or false
// for the others.
std::int32_t MLutXmp::get_color_type() const { return attribute_int(find("nscolorType"), 0); }
std::int32_t MLutXmp::get_ISO_index() const { return attribute_int(find("nsISOIndex"), 100); }
std::int32_t MLutXmp::get_expand_mode() const { return attribute_int(find("nsexpandBlendingMode"), 0); }
float MLutXmp::get_expand_impact() const { return attribute_float(find("nsexpandImpact"), 1.0f); }
std::int32_t MLutXmp::get_film_type() const { return attribute_int(find("nsfilmType"), 0); }
bool MLutXmp::is_printed() const { return attribute_flag(find("nsisPrinted")); }
bool MLutXmp::is_print_media() const { return attribute_flag(find("nsisPrintMedia")); }

}  // namespace morvalen

/*
 * Holds the attributes and the single LUT payload of an XMP LUT container, and moves them to and
 * from the shared cache. parse hands the text to parse_and_cache, is_payload_key picks out the one
 * XMP key that carries the LUT, and take_payload keeps that LUT. cache_meta and cache_luts
 * describe what is written to the cache, and read_cache rebuilds a container from those files. The
 * getters read attributes by the names listed in keys.
 */
#include "lutfiles/CameraLutXmp.h"

#include <nlohmann/json.hpp>

#include "lutfiles/LutPayload.h"

namespace morvalen {

namespace {

const std::string xmp_meta_prefix = "Xmp.Morvalen.clutAttributes.undo[1]/rdf:";
const std::string xmp_clut_prefix = "Xmp.Morvalen.mlutClutList.undo[1]/rdf:";
// This is the only key is_payload_key accepts as the LUT payload.
const std::string xmp_clut_key = xmp_clut_prefix + "clutList[1]";
// The attribute names in the order of get_key_list().
const std::vector<std::string> keys = {
    "nsrevision",       "nsauthor",         "nscaption", "nsdescription", "nsmaintainer", "nslutSize",
    "nsfilmType",       "nslutType",        "nstags",    "serial",        "datetime",     "nsorder",
    "nsisPhotoEnabled", "nsisVideoEnabled", "nsid",      "nsvendor",      "nsmodel",      "nsformat"};

}  // namespace

const std::string& CameraLutXmp::meta_prefix() { return xmp_meta_prefix; }

const std::vector<std::string>& CameraLutXmp::get_key_list() { return keys; }

std::optional<CameraLutXmp> CameraLutXmp::read_cache(const std::string& path, const Bytes& key,
                                                     const std::string& cache_dir) {
  CameraLutXmp container(path, cache_dir);
  const std::string meta_path = container.get_cache_meta_path();
  const std::optional<nlohmann::json> meta = lut_cache::read_meta(meta_path);
  // Without a meta result, nullopt is returned before the LUT file is read.
  if (!meta) return std::nullopt;
  // at() throws when the JSON has no "meta" member; this layout matches what cache_meta writes.
  container.attributes_.read_json(meta->at("meta"));
  container.clut_ = lut_cache::read_lut(container.get_cache_clut_path(), key);
  // A LUT file that cannot be read or holds no decodable image is reported as damaged, and the
  // result is nullopt rather than a container without an image.
  if (const auto decodable = decodable_image(container.clut_); !decodable) {
    lut_cache::report_damaged(meta_path, "the LUT file is missing or holds no image: " + decodable.error());
    return std::nullopt;
  }
  return container;
}

expected<CameraLutXmp> CameraLutXmp::parse(const std::string& text, const Bytes& key, const std::string& path,
                                           const std::string& cache_dir) {
  return parse_and_cache(text, key, path, cache_dir);
}

bool CameraLutXmp::is_payload_key(const std::string& key) { return key == xmp_clut_key; }

std::string CameraLutXmp::payload_label(const std::string&) { return {}; }

void CameraLutXmp::take_payload(LutPayload payload) { clut_ = std::move(payload.lut); }

std::string CameraLutXmp::cache_meta() const { return nlohmann::json{{"meta", attributes_.to_json()}}.dump(); }

// The entry points at clut_, so the list stays valid only while this container lives in place.
std::vector<lut_cache::LutFile> CameraLutXmp::cache_luts() const { return {{get_cache_clut_path(), &clut_}}; }

std::string CameraLutXmp::get_id() const {
  // An nsid attribute takes precedence; without one, the id is vendor, model and format joined by
  // '-'.
  if (const Exiv2::Value* id = find("nsid")) return id->toString();
  return get_vendor() + "-" + get_model() + "-" + get_format();
}

std::int32_t CameraLutXmp::get_order() const { return attribute_int(find("nsorder"), 0); }
std::string CameraLutXmp::get_vendor() const { return attribute_text(find("nsvendor")); }
std::string CameraLutXmp::get_model() const { return attribute_text(find("nsmodel")); }
std::string CameraLutXmp::get_format() const { return attribute_text(find("nsformat")); }

}  // namespace morvalen

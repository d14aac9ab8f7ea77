#include "lutfiles/CameraLutXmp.h"

#include <unistd.h>

#include <exception>
#include <fstream>

#include <nlohmann/json.hpp>

#include "common/FileUtils.h"
#include "common/Log.h"
#include "lutfiles/Blowfish.h"
#include "lutfiles/LutPayload.h"
#include "lutfiles/XmpPacket.h"

namespace morvalen {

namespace {

const std::string xmp_meta_prefix = "Xmp.Morvalen.clutAttributes.undo[1]/rdf:";
const std::string xmp_clut_prefix = "Xmp.Morvalen.mlutClutList.undo[1]/rdf:";
const std::string xmp_clut_key = xmp_clut_prefix + "clutList[1]";
// The attribute names in the order of get_key_list().
const std::vector<std::string> keys = {
    "nsrevision",       "nsauthor",         "nscaption", "nsdescription", "nsmaintainer", "nslutSize",
    "nsfilmType",       "nslutType",        "nstags",    "serial",        "datetime",     "nsorder",
    "nsisPhotoEnabled", "nsisVideoEnabled", "nsid",      "nsvendor",      "nsmodel",      "nsformat"};

}  // namespace

const std::string& CameraLutXmp::meta_prefix() { return xmp_meta_prefix; }

const std::vector<std::string>& CameraLutXmp::get_key_list() { return keys; }

expected<CameraLutXmp> CameraLutXmp::Open(const std::string& path) { return Open(path, {}, {}, false); }

expected<CameraLutXmp> CameraLutXmp::Open(const std::string& path, const Bytes& key) {
  return Open(path, key, {}, false);
}

expected<CameraLutXmp> CameraLutXmp::Create(const std::string& text) { return parse(text, {}, {}, {}); }

expected<CameraLutXmp> CameraLutXmp::Create(const std::string& text, const Bytes& key) {
  return parse(text, key, {}, {});
}

expected<CameraLutXmp> CameraLutXmp::Open(const std::string& path, const Bytes& key, const std::string& cache_dir,
                                          bool reload) {
  try {
    if (lut_cache::may_read(cache_dir, reload)) {
      if (auto cached = read_cache(path, key, cache_dir)) return std::move(*cached);
    }
    return read_container(path, key, cache_dir);
  } catch (const std::exception& e) {
    return unexpected_error({CommonError::not_found, e.what()});
  }
}

std::optional<CameraLutXmp> CameraLutXmp::read_cache(const std::string& path, const Bytes& key,
                                                     const std::string& cache_dir) {
  CameraLutXmp container(path, cache_dir);
  const std::string meta_path = container.get_cache_meta_path();
  if (platform::access(meta_path, R_OK)) return std::nullopt;

  nlohmann::json meta;
  std::ifstream(meta_path) >> meta;  // what follows the JSON value is ignored
  container.clut_ = lut_cache::read_lut(container.get_cache_clut_path(), key);
  container.attributes_.read_json(meta.at("meta"));
  if (!is_decodable_image(container.clut_)) return std::nullopt;
  return container;
}

expected<CameraLutXmp> CameraLutXmp::parse(const std::string& text, const Bytes& key, const std::string& path,
                                           const std::string& cache_dir) {
  Exiv2::XmpData data;
  if (xmp::decode_packet(text, data) != 0) {
    return unexpected_error(
        {CommonError::parse_failed, error_string("clut xmp file %s could not be parsed", path.c_str())});
  }

  Blowfish cipher(lut_cache::cipher_key(key));
  CameraLutXmp container(path, cache_dir);
  for (const auto& datum : data) {
    const std::string datum_key = datum.key();
    if (key.empty() || datum_key != xmp_clut_key) {
      container.attributes_.set(datum_key, datum.value());
      continue;
    }
    LutPayload payload = decipher_payload(datum.value(), cipher);
    if (payload.kind == LutPayload::Kind::not_an_image) {
      return unexpected_error(
          {CommonError::parse_failed,
           error_string("clut xmp file %s holds a LUT that does not decipher to an image", path.c_str())});
    }
    container.clut_ = std::move(payload.lut);
  }

  if (!cache_dir.empty()) container.write_cache(key);
  return container;
}

void CameraLutXmp::write_cache(const Bytes& key) const {
  // A cache that cannot be written costs the next open some time, never this one its result.
  try {
    const std::string meta = nlohmann::json{{"meta", attributes_.to_json()}}.dump();
    if (!lut_cache::write_cache(get_cache_meta_path(), meta, {{get_cache_clut_path(), &clut_}}, key)) {
      log::warning(true, "clut xmp file %s could not be written to the cache folder %s", path_.c_str(),
                   cache_dir_.c_str());
    }
  } catch (const std::exception& e) {
    ::unlink(get_cache_meta_path().c_str());
    log::error(true, "clut xmp file %s could not be writen to cache: %s", path_.c_str(), e.what());
  }
}

std::string CameraLutXmp::get_id() const {
  if (const Exiv2::Value* id = find("nsid")) return id->toString();
  return get_vendor() + "-" + get_model() + "-" + get_format();
}

std::int32_t CameraLutXmp::get_order() const { return attribute_int(find("nsorder"), 0); }
std::string CameraLutXmp::get_vendor() const { return attribute_text(find("nsvendor")); }
std::string CameraLutXmp::get_model() const { return attribute_text(find("nsmodel")); }
std::string CameraLutXmp::get_format() const { return attribute_text(find("nsformat")); }

}  // namespace morvalen

#pragma once

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "common/EscapedText.h"
#include "common/Expected.h"
#include "common/Log.h"
#include "lutfiles/Blowfish.h"
#include "lutfiles/LutAttributes.h"
#include "lutfiles/LutCacheFiles.h"
#include "lutfiles/LutPayload.h"
#include "lutfiles/XmpPacket.h"

namespace morvalen::impl {

// What the camera and the film LUT containers share: the ways to open one, the container path,
// the cache folder, the attributes with the getters of the names both kinds carry, and the cache
// paths and writing, and the reading of a packet. `Container` provides `kind` ("clut" or "mlut",
// the start of its messages), `cache_prefix`, `meta_prefix()` (the key prefix of its
// attributes), `parse`, `read_cache` (the container from a complete cache; nothing, or an
// exception, for a missing or damaged one), `cache_meta()` and `cache_luts()` (what its cache holds),
// and for its payloads `is_payload_key(key)`, `payload_label(key)` (how a message names the
// payload) and `take_payload(payload)`.
template <typename Container>
class LutXmpBase {
public:
  using Bytes = std::vector<std::uint8_t>;

  // Whether an opened container may be served and kept in the cache: an error rejects it. The
  // profile caches pass whether a profile loads from it.
  using Check = std::function<Error(const Container&)>;

  // Opens the container at `path`. With a key the payloads are deciphered; each must give a
  // decodable image. With a writable cache folder and `reload` false the cache is read first; a
  // cache that is damaged, incomplete or rejected by `check` is passed over (and logged), and the
  // container is read again. With any cache folder, a container read from its file that `check`
  // accepts is written to the cache; nothing is cached before it is accepted. Fails with 502
  // when the file cannot be read or an exception occurs while it is read, with 504 when it is
  // not an XMP packet or a payload is not an image, and with the error of `check` when that
  // rejects the container read from the file. Exceptions of `check` pass through.
  static expected<Container> Open(const std::string& path, const Bytes& key, const std::string& cache_dir, bool reload,
                                  const Check& check) {
    if (lut_cache::may_read(cache_dir, reload)) {
      if (std::optional<Container> cached = cached_container(path, key, cache_dir)) {
        Error rejected = check ? check(*cached) : Error{};
        if (!rejected) return std::move(*cached);
        log::warning(true, "%s cache %s of %s is rejected (%s): the container is read again", Container::kind,
                     cached->get_cache_meta_path().c_str(), path.c_str(), rejected.message().c_str());
      }
    }
    expected<Container> container = read_container(path, key, cache_dir);
    if (!container) return container;
    if (check) {
      if (Error rejected = check(*container)) return unexpected_error(std::move(rejected));
    }
    if (!cache_dir.empty()) container->write_cache(key);
    return container;
  }
  // Every container that can be read is accepted.
  static expected<Container> Open(const std::string& path, const Bytes& key, const std::string& cache_dir,
                                  bool reload) {
    return Open(path, key, cache_dir, reload, Check{});
  }
  // The attributes only: no key, no cache.
  static expected<Container> Open(const std::string& path) { return Open(path, {}, {}, false); }
  static expected<Container> Open(const std::string& path, const Bytes& key) { return Open(path, key, {}, false); }
  // A packet held in memory: no path, no cache. The XMP parser's exceptions pass through.
  static expected<Container> Create(const std::string& text) { return Container::parse(text, {}, {}, {}); }
  static expected<Container> Create(const std::string& text, const Bytes& key) {
    return Container::parse(text, key, {}, {});
  }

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

  // The container from its cache, or nothing when the cache is missing or damaged (a damaged
  // one is logged with the reason).
  static std::optional<Container> cached_container(const std::string& path, const Bytes& key,
                                                   const std::string& cache_dir) {
    try {
      return Container::read_cache(path, key, cache_dir);
    } catch (const std::exception& e) {
      lut_cache::report_damaged(lut_cache::base_path(cache_dir, Container::cache_prefix, path) + ".meta", e.what());
      return std::nullopt;
    }
  }

  // Reads the whole container file and decodes its packet, without writing the cache; 502 when
  // it cannot be read or an exception occurs, with the exception's words, which may be Exiv2's
  // about the packet, escaped (common/EscapedText.h).
  static expected<Container> read_container(const std::string& path, const Bytes& key, const std::string& cache_dir) {
    try {
      const auto text = lut_cache::read_file(path);
      if (!text) {
        return unexpected_error({CommonError::not_found, error_string("%s xmp file %s could not be opened or found",
                                                                      Container::kind, path.c_str())});
      }
      return read_packet(*text, key, path, cache_dir);
    } catch (const std::exception& e) {
      return unexpected_error({CommonError::not_found, escaped_text(e.what())});
    }
  }

  // parse: the container of a packet, written to the cache when a cache folder is given.
  static expected<Container> parse_and_cache(const std::string& text, const Bytes& key, const std::string& path,
                                             const std::string& cache_dir) {
    expected<Container> container = read_packet(text, key, path, cache_dir);
    if (container && !cache_dir.empty()) container->write_cache(key);
    return container;
  }

  // Decodes the packet of the container at `path` into `data`; 504 when it is not an XMP packet.
  static Error decode(const std::string& text, const std::string& path, Exiv2::XmpData& data) {
    if (xmp::decode_packet(text, data) == 0) return {};
    return {CommonError::parse_failed,
            error_string("%s xmp file %s could not be parsed", Container::kind, path.c_str())};
  }

  // The container of a packet: every datum is an attribute except, with a key, the payloads,
  // which are deciphered in the order the packet delivers them, one cipher stream for them all
  // (each payload continues the chain of the one before it), and handed to the container. 504 when the packet is not
  // XMP or a payload does not decipher to an image; 400 when the machine ran out of memory while a payload was
  // decoded. Nothing is written to the cache.
  static expected<Container> read_packet(const std::string& text, const Bytes& key, const std::string& path,
                                         const std::string& cache_dir) {
    Exiv2::XmpData data;
    if (Error failure = decode(text, path, data)) return unexpected_error(std::move(failure));
    Blowfish cipher(lut_cache::cipher_key(key));
    Container container(path, cache_dir);
    for (const auto& datum : data) {
      const std::string datum_key = datum.key();
      if (key.empty() || !Container::is_payload_key(datum_key)) {
        container.attributes_.set(datum_key, datum.value());
        continue;
      }
      LutPayload payload = decipher_payload(datum.value(), cipher);
      if (payload.kind == LutPayload::Kind::not_an_image) {
        return unexpected_error(
            {CommonError::parse_failed,
             error_string("%s xmp file %s holds a LUT%s that does not decipher to an image", Container::kind,
                          path.c_str(), Container::payload_label(datum_key).c_str())});
      }
      if (payload.kind == LutPayload::Kind::short_of_memory) {
        return unexpected_error(
            {CommonError::exception_caught,
             error_string("%s xmp file %s holds a LUT%s that could not be decoded: %s", Container::kind, path.c_str(),
                          Container::payload_label(datum_key).c_str(), payload.refusal.c_str())});
      }
      container.take_payload(std::move(payload));
    }
    return container;
  }

  // Writes the container's attributes and LUTs to the cache. A cache that cannot be written costs
  // the next open some time, never this one its result: the failure is logged and skipped.
  void write_cache(const Bytes& key) const {
    const auto& container = static_cast<const Container&>(*this);
    try {
      const std::string meta = container.cache_meta();
      if (!lut_cache::write_cache(get_cache_meta_path(), meta, container.cache_luts(), key)) {
        log::warning(true, "%s xmp file %s could not be written to the cache folder %s", Container::kind, path_.c_str(),
                     cache_dir_.c_str());
      }
    } catch (const std::exception& e) {
      ::unlink(get_cache_meta_path().c_str());
      log::error(true, "%s xmp file %s could not be writen to cache: %s", Container::kind, path_.c_str(), e.what());
    }
  }

  std::string path_;
  std::string cache_dir_;
  LutAttributes attributes_;
};

}  // namespace morvalen::impl

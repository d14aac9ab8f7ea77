#pragma once

// The LUT container harnesses: a container file or a cache folder in a folder of the run's own,
// opened with the profile key the way the profile kernels open them.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/LutCacheFiles.h"
#include "lutfiles/MLutXmp.h"
#include "support/Harness.h"
#include "support/TempDir.h"

namespace morvalen::fuzz {

// What differs between the two kinds of container, for the harnesses.
template <class Container>
struct ContainerKind;

template <>
struct ContainerKind<MLutXmp> {
  static constexpr const char* file_name = "stock.mlut";
  static constexpr std::size_t max_luts = MLutXmp::max_luts;
  static std::vector<Bytes> luts(const MLutXmp& container) { return container.get_cluts(); }
  static std::string lut_path(const std::string& base, std::size_t index) {
    return base + ".clut" + std::to_string(index);
  }
};

template <>
struct ContainerKind<CameraLutXmp> {
  static constexpr const char* file_name = "camera.clut";
  static constexpr std::size_t max_luts = 1;
  static std::vector<Bytes> luts(const CameraLutXmp& container) {
    if (container.get_clut().empty()) return {};
    return {container.get_clut()};
  }
  static std::string lut_path(const std::string& base, std::size_t) { return base + ".clut"; }
};

// The container file and its cache folder, emptied for each input.
template <class Container>
class ContainerFolder {
public:
  void reset() const {
    std::filesystem::remove_all(cache_dir());
    std::filesystem::remove(container_path());
    std::filesystem::create_directory(cache_dir());
  }
  std::string container_path() const { return dir_ / ContainerKind<Container>::file_name; }
  std::string cache_dir() const { return dir_ / "cache"; }
  std::string cache_base() const {
    return lut_cache::base_path(cache_dir(), Container::cache_prefix, container_path());
  }

private:
  test::TempDir dir_;
};

template <class Container>
const ContainerFolder<Container>& container_folder() {
  static const ContainerFolder<Container> folder;
  return folder;
}

// The named attributes' texts; absent ones are left out.
template <class Container>
std::map<std::string, std::string> attributes_of(const Container& container) {
  std::map<std::string, std::string> texts;
  for (const std::string& name : Container::get_key_list()) {
    if (const auto value = container.get_value(name)) texts[name] = value->toString();
  }
  return texts;
}

// No error text carries the profile key, unless the input itself does (a parser may quote it).
template <class Container>
void require_keyless(const expected<Container>& opened, std::string_view input) {
  if (opened || mentions_profile_key(input)) return;
  require(!mentions_profile_key(opened.error().message()), "no error text carries the profile key",
          opened.error().message());
}

// A container file opened with the key and a cache folder, then opened again from the cache it
// left: both opens give the same attributes and LUTs; a refused container is refused again.
template <class Container>
void open_container_file(std::string_view text) {
  const auto& folder = container_folder<Container>();
  folder.reset();
  write_file(folder.container_path(), text);
  const auto first = Container::Open(folder.container_path(), profile_key(), folder.cache_dir(), true);
  require_keyless(first, text);
  const auto second = Container::Open(folder.container_path(), profile_key(), folder.cache_dir(), false);
  require_keyless(second, text);
  if (!first) {
    require(!second, "a refused container is refused again");
    return;
  }
  require(second.has_value(), "a container that was read opens again from its cache",
          second ? "" : second.error().message());
  require(attributes_of(*first) == attributes_of(*second), "the cache keeps the attributes");
  require(ContainerKind<Container>::luts(*first) == ContainerKind<Container>::luts(*second),
          "the cache keeps the LUTs");
}

// A cache folder (the ".meta" text, then each LUT file, parts split by split_parts) opened with
// the key, without the container file: the cache is taken or refused, never changed, and a
// refusal is the missing container's 502.
template <class Container>
void open_cache_folder(std::string_view input) {
  using Kind = ContainerKind<Container>;
  const auto& folder = container_folder<Container>();
  folder.reset();
  const auto parts = split_parts(input, 1 + Kind::max_luts);
  std::map<std::string, std::string> files{{folder.cache_base() + ".meta", std::string(parts[0])}};
  for (std::size_t index = 0; index < Kind::max_luts; ++index) {
    if (!parts[index + 1].empty()) files[Kind::lut_path(folder.cache_base(), index)] = parts[index + 1];
  }
  for (const auto& [path, bytes] : files) write_file(path, bytes);

  const auto opened = Container::Open(folder.container_path(), profile_key(), folder.cache_dir(), false);
  require_keyless(opened, input);
  if (!opened) require(opened.error().value() == 502, "a refused cache leaves the missing container's 502");
  for (const auto& entry : std::filesystem::directory_iterator(folder.cache_dir())) {
    const auto kept = files.find(entry.path().string());
    require(kept != files.end(), "reading a cache adds no file", entry.path().string());
    require(read_file(kept->first) == kept->second, "reading a cache changes no file", kept->first);
  }
}

}  // namespace morvalen::fuzz

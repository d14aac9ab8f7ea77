/*
 * Builds the two process-wide preset lists from JSON files inside the plug-in bundle.
 * profile_list_path forms the file's path, and load_profile_list reads that file within a size
 * bound and hands the bytes to read_profile_list, which parses them into a fresh list and moves it
 * into place only on success. The templates are instantiated here for the two list types only, and
 * each accessor returns the SimpleSingleton of profiles_repo_impl, whose constructor runs this
 * load.
 */
#include "fxplug/presets/PresetLists.h"

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <utility>

#include "common/BoundedRead.h"
#include "common/BundlePaths.h"
#include "common/SimpleSingleton.h"
#include "state/StateStream.h"

namespace morvalen::states::detail {

template <class List>
std::string profile_list_path() {
  const std::string bundle = get_installation_path();
  // With no bundle the path stays empty, which load_profile_list treats as a missing file rather
  // than a path relative to the working directory.
  if (bundle.empty()) return {};
  return bundle + "/Contents/Resources/profiles/" + List::list_name + "/index_" + List::list_group + ".json";
}

template <class List>
Error read_profile_list(std::istream& in, List& list) {
  // Parsing into a separate list means an exception thrown partway through cannot leave half-read
  // members in the caller's list.
  List read;
  try {
    JsonInputArchive archive(in);
    archive(cereal::make_nvp(List::list_group, read));
  } catch (const std::exception& e) {
    list = List{};
    return Error(CommonError::exception_caught, e.what());
  } catch (...) {
    list = List{};
    return Error(CommonError::exception_caught, "unknown exception while reading a preset list");
  }
  // The index is built only after a complete parse and before the move, so the list handed over
  // carries an index of its own presets.
  read.build_index();
  list = std::move(read);
  return {};
}

// A preset list is a few kilobytes; a file beyond this is not one.
constexpr std::size_t max_profile_list_bytes = std::size_t{16} << 20;

template <class List>
Error load_profile_list(const std::string& path, List& list) {
  // Read whole within its bound, and only from a regular file: a pipe or a device in the
  // bundle's place counts as missing.
  auto bytes = path.empty() ? std::unexpected(file::ReadFailure{file::ReadRefusal::missing})
                            : file::read_bounded(path, max_profile_list_bytes);
  // The path is printed before the result is checked, so a missing file prints two lines.
  std::printf(">>>> %s\n", path.c_str());
  std::fflush(stdout);
  if (!bytes) {
    std::printf(">>>> NOT FOUND%s\n", path.c_str());
    std::fflush(stdout);
    list = List{};
    return Error(CommonError::not_accessible, path);
  }
  // The archive reads from a stream, so the bounded bytes are copied into an in-memory one.
  std::istringstream file(std::string(bytes->begin(), bytes->end()));
  return read_profile_list(file, list);
}

// The template definitions live only in this file, so these two list types are the only ones other
// files can use them with.
template std::string profile_list_path<FilmUndulaProfileList>();
template std::string profile_list_path<GateWeaveProfileList>();
template Error read_profile_list(std::istream&, FilmUndulaProfileList&);
template Error read_profile_list(std::istream&, GateWeaveProfileList&);
template Error load_profile_list(const std::string&, FilmUndulaProfileList&);
template Error load_profile_list(const std::string&, GateWeaveProfileList&);

}  // namespace morvalen::states::detail

namespace morvalen::fxplug {

const states::FilmUndulaProfileList& film_undula_presets() {
  return SimpleSingleton<states::detail::profiles_repo_impl<states::FilmUndulaProfileList>>::Instance();
}

const states::GateWeaveProfileList& gate_weave_presets() {
  return SimpleSingleton<states::detail::profiles_repo_impl<states::GateWeaveProfileList>>::Instance();
}

}  // namespace morvalen::fxplug

/*
 * Re-resolves the three profile references of a render state (film, print media, camera) against
 * the user's storage and the process-wide print list. `update` runs each step guarded, so an
 * exception becomes an error, and returns the first failure in film, print, camera order. Each
 * step stores the given id without rehashing it, then fills folders, path and `is_exist`.
 * `assign_as_read` copies a read state while keeping its hashes as read.
 */
#include "state/State.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/FileUtils.h"
#include "common/SimpleSingleton.h"
#include "common/StreamInput.h"
#include "platform/User.h"
#include "state/Names.h"

namespace morvalen {

namespace {

constexpr int readable = 4;

bool is_readable(const std::string& path) { return !platform::access(path, readable); }

// Runs one re-resolution step; an exception it throws becomes error 400 with its text.
template <class Step>
Error guarded(Step&& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    return Error(CommonError::exception_caught, e.what());
  }
}

}  // namespace

namespace states {

void expand_input_space(Input& input, const processor::StreamInput& list) {
  // The index found for the id is converted to unsigned, and the whole space record is replaced by
  // the listed source at that index.
  const auto index = list.get_source_index_by_id(input.space.id);
  input.space = list.get_source_by_index(static_cast<std::uint64_t>(index));
}

}  // namespace states

Error State::update(const platform::User& user, const std::shared_ptr<processor::StreamInput>& list) {
  // Every reference is resolved on its own: one that fails leaves the others resolved.
  const Error results[] = {
      guarded([&] { return update_film_profile(film.profile.id, user); }),
      guarded([&] { return update_print_profile(print_options.print_media.profile.id, user); }),
      guarded([&] { return update_camera_profile(input.camera.profile.id, user, list); }),
  };
  // The array is fully built before this loop, so all three steps have run even when an earlier
  // one failed.
  for (const Error& result : results) {
    if (result) return result;
  }
  return Error();
}

Error State::update_film_profile(const std::string& id, const platform::User& user) {
  auto& reference = film.profile;
  reference.id = id;  // the hash is left as it is
  reference.set_cache_dir(user.get_film_cache_dir());
  reference.set_storage_dir(user.get_storage_dir());
  const auto profile = user.get_film_profile_storage().get_by_id(id, -1);
  // On a failed lookup the id and folders are already set, while the local path, hash and
  // `is_exist` keep their earlier values.
  if (!profile) return profile.error();
  reference.set(*profile);
  reference.is_exist = is_readable(reference.get_path());
  return Error();
}

Error State::update_print_profile(const std::string& id, const platform::User& user) {
  auto& reference = print_options.print_media.profile;
  reference.id = id;  // the hash is left as it is
  // A copy of the singleton's list, taken once for the whole step.
  const std::vector<Settings::Main::Print::PrintProfile> prints =
      SimpleSingleton<Settings::Main::Print::film_print_list>::Instance().prints;
  const auto found = std::ranges::find(prints, reference.id, &Settings::Main::Print::PrintProfile::id);

  auto take_settings = [this](const Settings::Main::Print::PrintProfile& print) {
    film.compensate_paper = print.compensate_paper;
    film.profile.normalize = print.normalize_film;
    print_options.cineon_print_space = print.cineon_print_space;
  };

  // With the print stage off, the first listed print's settings apply, and the reference keeps its
  // id with its earlier path and flag.
  if (!print_options.enabled) {
    if (!prints.empty()) take_settings(prints.front());
    return Error();
  }
  if (found == prints.end()) {
    reference.is_exist = false;
    return Error();
  }
  if (found->no_lut || found->file.empty()) {
    // Reset first, so no folders, path or flag from an earlier print survive; `is_exist` stays
    // false.
    reference = states::CLutFile{};
    reference.id = found->id;  // the hash stays that of the empty id
  } else {
    reference.set_cache_dir(user.get_print_cache_dir());
    reference.set_storage_dir(found->in_user_storage ? user.get_storage_dir() : std::string());
    reference.set(found->id, found->file);
    reference.is_exist = true;
  }
  take_settings(*found);
  return Error();
}

Error State::update_camera_profile(const std::string& id, const platform::User& user,
                                   const std::shared_ptr<processor::StreamInput>& list) {
  auto& reference = input.camera.profile;
  reference.id = id;  // the hash is left as it is
  // Only a camera input space looks up the camera catalogue, turns the camera stage on and film
  // compression off; otherwise the space is refreshed from `list` when one is given.
  if (input.space.type == MVLN_StreamSpace_Type_Camera) {
    reference.set_cache_dir(user.get_camera_cache_dir());
    reference.set_storage_dir(user.get_storage_dir());
    const auto profile = user.get_camera_profile_storage().get_by_id(id, -1);
    if (!profile) return profile.error();
    reference.set(*profile);
    input.camera.enabled = true;
    reference.is_exist = is_readable(reference.get_path());
    film.compression_enabled = false;
  } else if (list) {
    states::expand_input_space(input, *list);
  }
  return Error();
}

void State::clear_caches() {
  // Only folders are cleared; ids, local paths and hashes remain, so `update` can resolve them
  // again.
  for (states::CLutFile* reference : {&film.profile, &print_options.print_media.profile, &input.camera.profile}) {
    reference->set_cache_dir({});
    reference->set_storage_dir({});
  }
}

void State::assign_as_read(const State& read) {
  *this = read;
  film.profile.id_hash = read.film.profile.id_hash;
  print_options.print_media.profile.id_hash = read.print_options.print_media.profile.id_hash;
  input.camera.profile.id_hash = read.input.camera.profile.id_hash;
}

}  // namespace morvalen

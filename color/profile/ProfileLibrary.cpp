/*
 * Holds the user's library folders under a mutex and turns a profile reference into a container
 * path that cannot leave the storage folder. resolve works on a copy of the folders, strips
 * leading slashes so the reference joins below storage, rejects empty paths, paths with a ".."
 * part and paths containing NUL, and compares the canonical forms of file and storage with
 * is_inside.
 */
#include "color/profile/ProfileLibrary.h"

#include <filesystem>
#include <system_error>

#include "common/Log.h"
#include "platform/User.h"
#include "state/CLutFile.h"

namespace morvalen {

namespace fs = std::filesystem;

namespace {

// Any value outside the three named kinds also gets the print cache folder.
const std::string& cache_dir_of(const profile_library::Folders& folders, ProfileKind kind) {
  switch (kind) {
    case ProfileKind::camera:
      return folders.camera_cache_dir;
    case ProfileKind::film:
      return folders.film_cache_dir;
    case ProfileKind::print:
      break;
  }
  return folders.print_cache_dir;
}

// Whether `path` is `folder` or lies below it, comparing whole components.
bool is_inside(const fs::path& path, const fs::path& folder) {
  // Example: folder /a/b against path /a/bc fails at component bc, and against /a/b/c it succeeds;
  // a path shorter than the folder fails.
  auto p = path.begin();
  for (const auto& part : folder) {
    if (part.empty()) continue;  // a trailing separator
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

}  // namespace

void profile_library::set_user(const platform::User& user) {
  set_folders(
      {user.get_storage_dir(), user.get_camera_cache_dir(), user.get_film_cache_dir(), user.get_print_cache_dir()});
}

void profile_library::set_folders(Folders folders) {
  std::lock_guard lock(mutex_);
  folders_ = std::move(folders);
}

void profile_library::clear() {
  std::lock_guard lock(mutex_);
  folders_.reset();
}

std::optional<profile_library::Folders> profile_library::get_folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

std::optional<ProfileFile> profile_library::resolve(const states::CLutFile& reference, ProfileKind kind) const {
  const std::string& local = reference.local_path;
  if (local.empty()) return std::nullopt;
  const std::optional<Folders> folders = get_folders();
  if (!folders || folders->storage_dir.empty()) {
    log::error(true, "Profile %s is not opened: there is no user library", reference.id.c_str());
    return std::nullopt;
  }
  // Without stripping, an absolute local path joined with / would replace the storage folder
  // instead of extending it; a path made only of slashes becomes empty and is rejected.
  const std::size_t start = local.find_first_not_of('/');
  const fs::path relative = start == std::string::npos ? fs::path() : fs::path(local.substr(start));
  bool plain = !relative.empty() && local.find('\0') == std::string::npos;
  for (const auto& part : relative) plain = plain && part != "..";
  if (!plain) {
    log::error(true, "Profile %s is not opened: its path %s is not inside the user library", reference.id.c_str(),
               local.c_str());
    return std::nullopt;
  }
  const fs::path storage(folders->storage_dir);
  const fs::path path = storage / relative;
  std::error_code error;
  // canonical resolves links and fails on a file that does not exist.
  const fs::path resolved = fs::canonical(path, error);
  if (error) return ProfileFile{path.string(), cache_dir_of(*folders, kind)};  // missing: the cache reports it
  // Storage is resolved too, so both sides are compared in the same form with links resolved.
  const fs::path resolved_storage = fs::canonical(storage, error);
  if (error || !is_inside(resolved, resolved_storage)) {
    log::error(true, "Profile %s is not opened: its path %s leads outside the user library", reference.id.c_str(),
               local.c_str());
    return std::nullopt;
  }
  return ProfileFile{resolved.string(), cache_dir_of(*folders, kind)};
}

}  // namespace morvalen

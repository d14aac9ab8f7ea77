#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace morvalen {

namespace platform {
class User;
}
namespace states {
struct CLutFile;
}

// The kinds of profile the library keeps, each with its own cache folder.
enum class ProfileKind { camera, film, print };

// A profile's container file inside the user's library and the cache folder of its kind.
struct ProfileFile {
  std::string path;
  std::string cache_dir;
};

// The user's profile library as the render road may use it (reached through SimpleSingleton):
// the suite's user sets it, and every profile kernel opens profile files only inside it. A
// state's profile reference names a file by its local path; its own storage and cache folders
// come from outside (a plug-in state, a preset) and are never used.
class profile_library {
public:
  struct Folders {
    std::string storage_dir;
    std::string camera_cache_dir;
    std::string film_cache_dir;
    std::string print_cache_dir;
  };

  // The library of the suite's user: its storage folder and the cache folder of each kind.
  void set_user(const platform::User& user);
  void set_folders(Folders folders);
  // No library: every profile kernel is then without profile.
  void clear();
  std::optional<Folders> get_folders() const;

  // The container file that the reference names inside the library, with the library's cache
  // folder of the kind. Nothing when the reference names no file (an empty local path) and,
  // logged, when there is no library, or the local path is not a plain relative path (a ".."
  // part, a NUL), or it leaves the storage folder once links are resolved. A local path starts
  // with "/" as the library writes it ("/LUTs/film/…"), which joins it to the storage folder.
  // A file that does not exist is given as it is: the caches report it.
  std::optional<ProfileFile> resolve(const states::CLutFile& reference, ProfileKind kind) const;

private:
  mutable std::mutex mutex_;
  std::optional<Folders> folders_;
};

}  // namespace morvalen

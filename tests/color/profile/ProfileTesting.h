#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "color/ColorTesting.h"
#include "color/profile/ProfileCache.h"
#include "color/profile/ProfileLibrary.h"
#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "platform/User.h"
#include "state/CLutFile.h"
#include "support/LutContainerWriter.h"
#include "support/LutFile.h"
#include "support/TempHome.h"

// A user library in a temporary home for the profile tests: the suite's user with its storage
// and cache folders, registered as the render road's library, the profile caches emptied, and
// containers written with the project's fixture writer under the profile key, their LUT images
// in the Hald layout.
namespace morvalen::test {

namespace fs = std::filesystem;

inline constexpr const char* profile_app_id = "com.example.morvalen.profiles";

// A mapping of the lattice inputs for make_hald_png.
inline LutMapping scaled(float k) {
  return [k](float r, float g, float b) { return std::array<float, 3>{k * r, k * g, k * b}; };
}
inline std::array<float, 3> red_inverted(float r, float g, float b) { return {1.0f - r, g, b}; }
inline std::array<float, 3> identity_rgb(float r, float g, float b) { return {r, g, b}; }

class ProfileTest : public ColorTest {
protected:
  ProfileTest() {
    fs::create_directories(storage());
    {
      // The databases, made through the writable storages; the suite's user reads them.
      platform::film::ProfileStorage films(storage(), false);
      platform::camera::ProfileStorage cameras(storage(), false);
      platform::print::ProfileStorage prints(storage(), false);
    }
    user_ = std::make_shared<platform::User>(profile_app_id, 12);
    for (const std::string& folder :
         {user_->get_camera_cache_dir(), user_->get_film_cache_dir(), user_->get_print_cache_dir()}) {
      fs::create_directories(folder);
    }
    library().set_user(*user_);
    SimpleSingleton<camera_profile_cache>::Instance().invalidate();
    SimpleSingleton<film_profile_cache>::Instance().invalidate();
  }
  ~ProfileTest() override {
    library().clear();
    SimpleSingleton<camera_profile_cache>::Instance().invalidate();
    SimpleSingleton<film_profile_cache>::Instance().invalidate();
  }

  static profile_library& library() { return SimpleSingleton<profile_library>::Instance(); }
  std::string storage() const { return home_.data_home() + "/" + profile_app_id; }
  const platform::User& user() const { return *user_; }

  // A film or print container of the images at `path` (created with its folders).
  static void write_film(const std::string& path, const std::vector<Bytes>& images, const std::string& id = "stock") {
    LutContainerWriter writer(LutContainerWriter::Kind::film, Defaults::key);
    writer.attribute("nsid", id);
    for (const Bytes& image : images) writer.payload(image);
    fs::create_directories(fs::path(path).parent_path());
    writer.write(path);
  }
  static void write_camera(const std::string& path, const Bytes& image) {
    LutContainerWriter writer(LutContainerWriter::Kind::camera, Defaults::key);
    writer.attribute("nsid", "camera");
    writer.payload(image);
    fs::create_directories(fs::path(path).parent_path());
    writer.write(path);
  }

  // Three 16-point LUTs: the mapping in slot 0, the identity in slots 1 and 2.
  static std::vector<Bytes> stock(const LutMapping& nominal) {
    return {make_hald_png(16, nominal), make_lut_png(16), make_lut_png(16)};
  }

  // A reference to a LUT file of the library, as the state carries it.
  static states::CLutFile reference(const std::string& local_path, const std::string& storage_dir = {},
                                    const std::string& cache_dir = {}) {
    states::CLutFile file;
    file.set_id("profile");
    file.local_path = local_path;
    file.storage_dir_path = storage_dir;
    file.cache_dir_path = cache_dir;
    file.is_exist = true;
    return file;
  }

  TempHome home_;
  std::shared_ptr<platform::User> user_;
};

}  // namespace morvalen::test

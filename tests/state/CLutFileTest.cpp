/*
 * Checks CLutFile's defaults, how get_path joins the storage folder and the local path, and when
 * id_hash is recomputed from id. Setters and assignment recompute the hash. Copy construction
 * carries the stored hash over, even one that does not match the id.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/StringHash.h"
#include "state/CLutFile.h"

namespace morvalen::states {
namespace {

// The id_hash of a default CLutFile, which differs from the hash stored for an empty id.
constexpr std::uint64_t all_ones = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t empty_hash = 11160318154034397263u;

TEST(CLutFile, NewReference) {
  const CLutFile file;
  EXPECT_EQ(file.id, "");
  EXPECT_FALSE(file.is_exist);
  EXPECT_TRUE(file.normalize);
  EXPECT_EQ(file.id_hash, all_ones);
  EXPECT_EQ(file.get_path(), "");
  EXPECT_EQ(file.get_cache_dir(), "");
  EXPECT_EQ(file.get_storage_dir(), "");
}

TEST(CLutFile, PathJoinsStorageFolderAndLocalPathWithNothingBetween) {
  struct Case {
    const char* storage;
    const char* local;
    const char* path;
  };
  const Case cases[] = {
      {"/lib", "film/a.mlut", "/libfilm/a.mlut"},
      {"/lib/", "film/a.mlut", "/lib/film/a.mlut"},
      {"/lib/", "/film/a.mlut", "/lib//film/a.mlut"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    CLutFile file;
    file.set_storage_dir(c.storage);
    file.local_path = c.local;
    EXPECT_EQ(file.get_path(), c.path);
  }
}

TEST(CLutFile, SettersKeepTheHashOfTheIdAndLeaveFlagsAndFolders) {
  CLutFile file;
  file.is_exist = true;
  file.normalize = false;
  file.set_cache_dir("/cache");
  file.set_storage_dir("/storage/");
  file.set("kodak_2383", "print/kodak.mlut");
  EXPECT_EQ(file.get_id(), "kodak_2383");
  EXPECT_EQ(file.id_hash, string_hash("kodak_2383"));
  EXPECT_EQ(file.local_path, "print/kodak.mlut");
  EXPECT_TRUE(file.is_exist);
  EXPECT_FALSE(file.normalize);
  EXPECT_EQ(file.get_cache_dir(), "/cache");
  EXPECT_EQ(file.get_path(), "/storage/print/kodak.mlut");

  // set_id with an empty id still hashes it, which replaces the hash set above and leaves
  // local_path alone.
  file.set_id("");
  EXPECT_EQ(file.id_hash, empty_hash);
  EXPECT_EQ(file.local_path, "print/kodak.mlut");
}

TEST(CLutFile, CopyKeepsTheStoredHashAssignmentRecomputesIt) {
  CLutFile source;
  source.id = "fuji_3513";
  source.is_exist = true;
  source.normalize = false;
  source.id_hash = 42;  // does not match the id
  source.local_path = std::string("a");
  source.cache_dir_path = std::string("b");
  source.storage_dir_path = std::string("c");

  const CLutFile copy(source);
  EXPECT_EQ(copy.id_hash, 42u);

  CLutFile assigned;
  assigned = source;
  EXPECT_EQ(assigned.id_hash, string_hash("fuji_3513"));
  EXPECT_EQ(std::tuple(assigned.id, assigned.is_exist, assigned.normalize, assigned.local_path, assigned.cache_dir_path,
                       assigned.storage_dir_path),
            std::tuple(source.id, true, false, source.local_path, source.cache_dir_path, source.storage_dir_path));

  // Initializing from a temporary of the same type elides the copy, so this object is
  // default-constructed and keeps the default hash. The assignment below recomputes the hash from
  // the empty id.
  CLutFile fresh_copy{CLutFile{}};
  EXPECT_EQ(fresh_copy.id_hash, all_ones);
  fresh_copy = CLutFile{};
  EXPECT_EQ(fresh_copy.id_hash, empty_hash);
}

}  // namespace
}  // namespace morvalen::states

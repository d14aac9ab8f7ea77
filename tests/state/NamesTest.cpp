/*
 * Tests the film print list and the color-checker list. A new film_print_list holds three built-in
 * prints. add puts catalogue prints in front of the last entry, and reload brings back only the
 * built-ins. listed_built_in decides whether a built-in print that names a LUT file is listed, by
 * looking for the file under the plug-in bundle path. load, called on any list, fills the
 * process-wide singleton from the user's print catalogue. ProcessListGuard reloads that singleton
 * afterwards so later tests see the built-ins again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "common/posix/Bundle.h"
#include "platform/User.h"
#include "state/CCPassport24.h"
#include "state/Names.h"
#include "state/SgColorChecker.h"
#include "support/LutFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TempHome.h"

namespace morvalen::Settings::Main {
namespace {

namespace fs = std::filesystem;
using Print::film_print_list;
using Print::PrintProfile;

// Gathers ids in list order, so a whole ordering can be checked with one EXPECT_EQ.
std::vector<std::string> ids_of(const film_print_list& list) {
  std::vector<std::string> ids;
  for (const auto& print : list.prints) ids.push_back(print.id);
  return ids;
}

// The tests below rely on this record's caption being "Caption " plus the id, and on its
// local_path becoming the print's file.
common::profile::ProfileInfo catalogue_print(const std::string& id) { return test::catalogue_record("print", id); }

// Puts the process-wide list back to the built-in prints when a test is done with it.
class ProcessListGuard {
public:
  // Reloading in the destructor restores the built-ins even when an ASSERT leaves the test early.
  ~ProcessListGuard() { SimpleSingleton<film_print_list>::Instance().reload(); }
};

TEST(PrintList, HoldsTheThreeBuiltInPrintsWithTheirSettings) {
  const film_print_list list;
  struct Expected {
    std::string id, caption;
    bool compensate_paper, normalize_film, cineon_print_space;
  };
  const Expected expected[] = {
      {"linear", "Linear", false, true, false},
      {"cineon:film-log", "Cineon Film Log", true, false, true},
      {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", false, false, false},
  };
  // Position matters: index i pairs each print with row i of expected, so this also pins the order
  // of the built-ins.
  ASSERT_EQ(list.prints.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const PrintProfile& print = list.prints[i];
    EXPECT_EQ(print.id, expected[i].id);
    EXPECT_EQ(print.caption, expected[i].caption);
    EXPECT_EQ(print.file, "");
    // Each built-in's id_hash is the hash of its id, with no file and no_lut set.
    EXPECT_EQ(print.id_hash, string_hash(expected[i].id));
    EXPECT_TRUE(print.no_lut);
    EXPECT_EQ(print.compensate_paper, expected[i].compensate_paper) << print.id;
    EXPECT_EQ(print.normalize_film, expected[i].normalize_film) << print.id;
    EXPECT_FALSE(print.from_catalogue);
    EXPECT_EQ(print.cineon_print_space, expected[i].cineon_print_space) << print.id;
    EXPECT_TRUE(print.in_user_storage);
  }
}

TEST(PrintList, CataloguePrintsStandBeforeTheLastPrintUntilReload) {
  film_print_list list;
  // Added out of alphabetical order, the two records keep insertion order, both placed before the
  // last built-in.
  list.add(catalogue_print("b-first"));
  list.add(catalogue_print("a-second"));
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"linear", "cineon:film-log", "b-first", "a-second",
                                                    "kodak:endura-glossy:paper"}));
  const PrintProfile& added = list.prints[2];
  EXPECT_EQ(added.caption, "Caption b-first");
  EXPECT_EQ(added.file, catalogue_print("b-first").local_path);
  EXPECT_EQ(added.id_hash, string_hash("b-first"));
  // Unlike the built-ins, a catalogue print has a LUT, compensates paper, does not normalize film
  // and is flagged from_catalogue.
  EXPECT_FALSE(added.no_lut);
  EXPECT_TRUE(added.compensate_paper);
  EXPECT_FALSE(added.normalize_film);
  EXPECT_TRUE(added.from_catalogue);
  EXPECT_FALSE(added.cineon_print_space);
  EXPECT_TRUE(added.in_user_storage);

  // reload drops every catalogue print and leaves the three built-ins in their first order.
  list.reload();
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"linear", "cineon:film-log", "kodak:endura-glossy:paper"}));

  // With the list empty there is no last print to stand before, so the added record becomes the
  // only entry.
  list.prints.clear();
  list.add(catalogue_print("only"));
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"only"}));
}

TEST(PrintList, BuiltInPrintNamingAFileIsListedOnlyWhenTheBundleHoldsIt) {
  test::TempDir bundle;
  // Builds the bundle layout Contents/Resources/mlut in which listed_built_in looks up a print's
  // file.
  fs::create_directories(bundle.path() / "Contents/Resources/mlut");
  std::ofstream(bundle / "Contents/Resources/mlut/present.mlut") << "lut";
  // This second file has its permissions removed next, so it exists but cannot be read.
  std::ofstream(bundle / "Contents/Resources/mlut/unreadable.mlut") << "lut";
  ::chmod((bundle / "Contents/Resources/mlut/unreadable.mlut").c_str(), 0);
  posix::set_plugin_bundle_path(bundle.path().string());

  PrintProfile print;
  print.id = "bundled";
  print.no_lut = false;
  print.file = "present.mlut";
  // When the file is found, the listed copy carries the absolute bundle path as its file and the
  // hash of its id.
  const auto listed = Print::detail::listed_built_in(print);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->file, bundle.path().string() + "/Contents/Resources/mlut/present.mlut");
  EXPECT_EQ(listed->id_hash, string_hash("bundled"));

  print.file = "missing.mlut";
  EXPECT_FALSE(Print::detail::listed_built_in(print).has_value());
  if (::geteuid() != 0) {  // the superuser reads any file
    print.file = "unreadable.mlut";
    EXPECT_FALSE(Print::detail::listed_built_in(print).has_value());
  }

  print.no_lut = true;  // a print without a LUT keeps its file name and is always listed
  print.file = "missing.mlut";
  ASSERT_TRUE(Print::detail::listed_built_in(print).has_value());
  EXPECT_EQ(Print::detail::listed_built_in(print)->file, "missing.mlut");

  // An empty bundle path leaves no folder to find files in.
  posix::set_plugin_bundle_path("");
  print.no_lut = false;
  print.file = "present.mlut";
  EXPECT_FALSE(Print::detail::listed_built_in(print).has_value()) << "no bundle: nothing is readable";
}

TEST(PrintList, LoadFillsTheProcessListFromTheUsersPrintCatalogue) {
  const ProcessListGuard guard;
  test::TempHome home;
  // MORVALEN_TEST_MODE_PROFILES is unset for this test.
  const test::ScopedEnv no_test_mode("MORVALEN_TEST_MODE_PROFILES", std::nullopt);
  const std::string storage = home.data_home() + "/com.example.prints";
  fs::create_directories(storage);
  auto& process_list = SimpleSingleton<film_print_list>::Instance();

  // An empty catalogue changes nothing.
  { platform::print::ProfileStorage create(storage, false); }
  // Added before loading, "kept" shows that loading an empty catalogue leaves the list's current
  // entries alone.
  process_list.add(catalogue_print("kept"));
  film_print_list local;
  local.load(platform::User("com.example.prints", 12));
  EXPECT_EQ(ids_of(process_list),
            (std::vector<std::string>{"linear", "cineon:film-log", "kept", "kodak:endura-glossy:paper"}));

  {
    platform::print::ProfileStorage writable(storage, false);
    // add returns true on failure, so ASSERT_FALSE requires each write to succeed.
    for (const char* id : {"zeta", "alpha"}) ASSERT_FALSE(writable.add(catalogue_print(id), false));
    auto hidden = catalogue_print("hidden");
    // An unpublished record is written to the catalogue but must not show up in the list.
    hidden.is_published = false;
    ASSERT_FALSE(writable.add(hidden, false));
  }
  // This second load replaces "kept" with the catalogue's published prints, alpha before zeta,
  // both before the last built-in.
  local.load(platform::User("com.example.prints", 12));
  EXPECT_EQ(ids_of(process_list),
            (std::vector<std::string>{"linear", "cineon:film-log", "alpha", "zeta", "kodak:endura-glossy:paper"}));
  EXPECT_EQ(process_list.prints[2].file, catalogue_print("alpha").local_path);
  EXPECT_EQ(ids_of(local), (std::vector<std::string>{"linear", "cineon:film-log", "kodak:endura-glossy:paper"}))
      << "the list it is called on is not the one it fills";
}

TEST(ColorCheckerList, WrapsTheThreeChartsInNameOrder) {
  const ColorChecker::cc_list list;
  struct Expected {
    std::size_t rows, cols;
    const std::vector<std::vector<math::float3>>* table;
  };
  // Rows and columns of each chart, in the order of ColorChecker::names.
  const Expected expected[] = {
      {10, 14, &SGColorChecker140R0::color_map},
      {8, 12, &SGColorChecker96R0::color_map},
      {4, 6, &CCPassport24R0::color_map},
  };
  ASSERT_EQ(list.checkers.size(), ColorChecker::names.size());
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& holder = *list.checkers[i];
    EXPECT_EQ(holder.get_rows(), expected[i].rows);
    EXPECT_EQ(holder.get_cols(), expected[i].cols);
    const auto& map = holder.get_color_map();
    // The color map is flat: rows times columns times three floats, e.g. 10 × 14 × 3 = 420 for the
    // first chart.
    ASSERT_EQ(map.size(), expected[i].rows * expected[i].cols * 3);
    const auto& first = expected[i].table->front().front();
    const auto& last = expected[i].table->back().back();
    // The first three floats must be the first patch of the first row, and the last three the last
    // patch of the last row, which fixes both ends of the flattening.
    EXPECT_EQ((std::vector<float>(map.begin(), map.begin() + 3)), (std::vector<float>{first[0], first[1], first[2]}));
    EXPECT_EQ((std::vector<float>(map.end() - 3, map.end())), (std::vector<float>{last[0], last[1], last[2]}));
  }
}

}  // namespace
}  // namespace morvalen::Settings::Main

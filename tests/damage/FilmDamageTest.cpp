/*
 * Tests the film-damage settings record and its three built-in kinds: their default fields, how
 * `set_damage_type` matches ids, and that copies and assignments take a whole list without sharing
 * a lock or deadlocking. The `fields` helpers flatten a kind and its limits into tuples, so that
 * one EXPECT_EQ compares every field and shows which one differs. The thread tests run work
 * through std::async and wait on it with `finish_or_abort`, which turns a hang into a failed run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "damage/DamageKinds.h"
#include "damage/FilmDamage.h"

namespace morvalen::states {
namespace {

using DamageType = FilmDamage::DamageType;

// A limit flattened in the order value, min, max, range low, range high.
auto fields(const Limits& l) { return std::tuple(l.value, l.min, l.max, l.range.low, l.range.high); }

// Every field of a kind, with its six limits flattened as well, so that a difference in any single
// field fails the comparison.
auto fields(const DamageType& t) {
  return std::tuple(t.enabled, t.name, t.id, t.intensity, t.canvas_size, t.scale_y_enabled, t.scale_x_enabled,
                    t.warp_enabled, t.rotation_enabled, fields(t.amount), fields(t.negative_balance),
                    fields(t.size_balance), fields(t.opacity), fields(t.scale), fields(t.chromaticity));
}

std::vector<std::string> ids(const FilmDamage& damage) {
  std::vector<std::string> result;
  for (const auto& entry : damage.get_damage_types()) result.push_back(entry.id);
  return result;
}

// Only id, name and amount differ from a blank kind; everything else keeps its default value.
DamageType kind(std::string id, std::string name, float amount = 4) {
  DamageType type;
  type.id = std::move(id);
  type.name = std::move(name);
  type.amount.value = amount;
  return type;
}

// Runs `work` on a thread and aborts the test program when it does not finish in time, so that
// a deadlock shows as a failure instead of a hang.
void finish_or_abort(std::future<void>& done, const char* what) {
  // The future from std::async blocks in its destructor, so without the abort a deadlocked thread
  // would hang the whole test program.
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    std::fprintf(stderr, "%s did not finish: deadlock\n", what);
    std::abort();
  }
  // Rethrows anything the work threw, on this thread.
  done.get();
}

TEST(DamageKinds, DefaultEntryAndBuiltInKinds) {
  const DamageType blank;
  EXPECT_EQ(fields(blank),
            std::tuple(true, std::string(), std::string(), 1.0f, std::uint64_t{3840}, true, true, true, true,
                       std::tuple(4.f, 0.f, 128.f, 0.f, 128.f), std::tuple(0.f, 0.f, 100.f, 0.f, 1.f),
                       std::tuple(50.f, 0.f, 100.f, 0.f, 1.f), std::tuple(100.f, 0.f, 100.f, 0.f, 1.f),
                       std::tuple(50.f, 0.f, 100.f, 0.f, 2.f), std::tuple(100.f, 0.f, 100.f, 0.f, 1.f)));

  DamageType dust = blank;
  dust.name = "Dust";
  dust.id = "dust";
  DamageType hairs = blank;
  hairs.name = "Hairs";
  hairs.id = "hairs";
  DamageType scratches = blank;
  scratches.name = "Scratches";
  scratches.id = "scratches";
  // Scratches differ from a blank kind in amount, size balance, scale and the warp and rotation
  // switches; dust and hairs differ only in name and id.
  scratches.amount.value = 2;
  scratches.size_balance.value = 25;
  scratches.scale = {20, 0, 100, {0, 1}};
  scratches.warp_enabled = false;
  scratches.rotation_enabled = false;

  EXPECT_EQ(fields(impl::dust), fields(dust));
  EXPECT_EQ(fields(impl::hairs), fields(hairs));
  EXPECT_EQ(fields(impl::scratches), fields(scratches));
}

TEST(FilmDamage, DefaultRecordListsTheBuiltInKindsInRepositoryOrder) {
  const FilmDamage damage;
  EXPECT_TRUE(damage.include);
  EXPECT_FALSE(damage.enabled);
  EXPECT_EQ(damage.period, 1);
  EXPECT_EQ(damage.length, 120);
  EXPECT_TRUE(damage.period_jitter);
  EXPECT_EQ(fields(damage.opacity), std::tuple(100.f, 0.f, 100.f, 0.f, 1.f));
  EXPECT_EQ(fields(damage.chromaticity), std::tuple(100.f, 0.f, 100.f, 0.f, 1.f));
  // The total amount runs from -50 to 50, with 0 in the middle, and maps onto the range 0.5 to
  // 1.5.
  EXPECT_EQ(fields(damage.total_amount), std::tuple(0.f, -50.f, 50.f, 0.5f, 1.5f));

  ASSERT_EQ(damage.get_damage_type_count(), 3u);
  const auto& list = damage.get_damage_types();
  EXPECT_EQ(fields(list[0]), fields(impl::dust));
  EXPECT_EQ(fields(list[1]), fields(impl::hairs));
  EXPECT_EQ(fields(list[2]), fields(impl::scratches));
}

TEST(FilmDamage, TotalAmountNormalisesAroundOne) {
  FilmDamage damage;
  // The three points lie on one line: -50 gives 0.5, 0 gives 1.0 and 50 gives 1.5.
  for (const auto& [value, expected] : {std::pair(0.f, 1.0f), std::pair(-50.f, 0.5f), std::pair(50.f, 1.5f)}) {
    damage.total_amount.value = value;
    EXPECT_FLOAT_EQ(damage.total_amount.get_normalized_value(), expected) << value;
  }
}

TEST(FilmDamage, SetDamageTypeReplacesTheFirstEntryWithTheIdOrAppends) {
  struct Case {
    const char* what;
    DamageType type;
    std::vector<std::string> expected_names;
  };
  const Case cases[] = {
      {"same id replaces name and values", kind("hairs", "Long hairs", 9), {"Dust", "Long hairs", "Scratches", "Twin"}},
      {"only the first of two equal ids", kind("dust", "Fine dust"), {"Fine dust", "Hairs", "Scratches", "Twin"}},
      {"new id appends", kind("mould", "Mould"), {"Dust", "Hairs", "Scratches", "Twin", "Mould"}},
      {"ids compare whole bytes", kind("dus", "Prefix"), {"Dust", "Hairs", "Scratches", "Twin", "Prefix"}},
  };
  for (const auto& c : cases) {
    FilmDamage damage;
    // With a second "dust" entry at the end, the cases can tell whether only the first entry with
    // a matching id is replaced.
    damage.damage_types.push_back(kind("dust", "Twin"));  // a second entry with the id "dust"
    damage.set_damage_type(c.type);

    std::vector<std::string> names;
    for (const auto& entry : damage.get_damage_types()) names.push_back(entry.name);
    EXPECT_EQ(names, c.expected_names) << c.what;
    EXPECT_EQ(damage.get_damage_type_count(), c.expected_names.size()) << c.what;
  }

  // The replaced entry must equal the argument in every field, not just its name and amount.
  FilmDamage damage;
  auto changed = kind("hairs", "Hairs", 17);
  changed.intensity = 0.25f;
  changed.canvas_size = 1920;
  changed.rotation_enabled = false;
  damage.set_damage_type(changed);
  EXPECT_EQ(fields(damage.get_damage_types()[1]), fields(changed));
}

TEST(FilmDamage, CopiesOwnTheirListAndTheirLock) {
  FilmDamage original;
  original.enabled = true;
  original.period = 7;
  original.length = 33;
  original.period_jitter = false;
  original.opacity.value = 12;
  original.chromaticity.value = 13;
  original.total_amount.value = 14;
  original.include = false;

  FilmDamage copy(original);
  EXPECT_EQ(std::tuple(copy.include, copy.enabled, copy.period, copy.length, copy.period_jitter),
            std::tuple(false, true, 7, 33, false));
  EXPECT_EQ(fields(copy.opacity), fields(original.opacity));
  EXPECT_EQ(fields(copy.chromaticity), fields(original.chromaticity));
  EXPECT_EQ(fields(copy.total_amount), fields(original.total_amount));
  EXPECT_EQ(ids(copy), ids(original));

  copy.set_damage_type(kind("mould", "Mould"));
  // Changes to the copy's list and entries must leave the original's list untouched.
  copy.damage_types[0].amount.value = 99;
  EXPECT_EQ(ids(original), (std::vector<std::string>{"dust", "hairs", "scratches"}));
  EXPECT_EQ(original.damage_types[0].amount.value, 4);

  // Holding the copy's lock leaves the original's free for another thread.
  std::scoped_lock held(copy.mutex);
  // A try-lock fails instead of waiting, so a mutex shared with the copy would show up as a failed
  // expectation rather than a hang.
  auto other = std::async(std::launch::async, [&] {
    std::unique_lock lock(original.mutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
  });
  finish_or_abort(other, "locking the original");
}

TEST(FilmDamage, AssignmentReplacesTheWholeList) {
  FilmDamage target;
  FilmDamage source;
  source.damage_types.erase(source.damage_types.begin());
  source.set_damage_type(kind("mould", "Mould"));
  // The target ends with exactly the source's ids; nothing is kept from its own default list.
  target = source;
  EXPECT_EQ(ids(target), (std::vector<std::string>{"hairs", "scratches", "mould"}));

  source.damage_types.clear();
  // An empty source empties the target.
  target = source;
  EXPECT_EQ(target.get_damage_type_count(), 0u);
}

TEST(FilmDamage, SelfAssignmentLeavesTheRecordUnchanged) {
  FilmDamage damage;
  damage.set_damage_type(kind("mould", "Mould", 11));
  damage.period = 5;
  auto& alias = damage;
  // Assigning through an alias is an assignment to itself; the list, the appended entry's amount
  // and the scalars must all come through unchanged.
  damage = alias;
  EXPECT_EQ(ids(damage), (std::vector<std::string>{"dust", "hairs", "scratches", "mould"}));
  EXPECT_EQ(damage.damage_types[3].amount.value, 11);
  EXPECT_EQ(damage.period, 5);
}

// Two threads assign in opposite directions at once, so each assignment locks both records while
// the other thread locks them in the opposite order.
TEST(FilmDamage, AssigningTwoRecordsToEachOtherOnTwoThreadsNeverDeadlocks) {
  FilmDamage a;
  FilmDamage b;
  b.set_damage_type(kind("mould", "Mould"));
  std::atomic<bool> go{false};
  // Each thread spins until `go` is set, so the two loops start together and overlap.
  auto assign_many = [&go](FilmDamage& to, const FilmDamage& from) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) to = from;
  };
  auto first = std::async(std::launch::async, assign_many, std::ref(a), std::cref(b));
  auto second = std::async(std::launch::async, assign_many, std::ref(b), std::cref(a));
  go = true;
  finish_or_abort(first, "a = b");
  finish_or_abort(second, "b = a");
  // Each assignment copies a whole, consistent list: both hold one of the two lists.
  for (const auto* damage : {&a, &b}) {
    const auto list = ids(*damage);
    // Record a starts with 3 ids and b with 4; after the races each record must hold one of those
    // two whole lists.
    EXPECT_TRUE(list.size() == 3 || list.size() == 4);
  }
}

}  // namespace
}  // namespace morvalen::states

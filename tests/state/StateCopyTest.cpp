#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/StringHash.h"
#include "state/State.h"
#include "support/FieldCompare.h"
#include "support/RandomState.h"
#include "support/StateFields.h"

namespace morvalen {
namespace {

using test::field_map;
using test::FieldMap;

constexpr const char* profile_paths[] = {"input.camera.profile", "film.profile", "print_options.print_media.profile"};
constexpr std::uint64_t all_ones = std::numeric_limits<std::uint64_t>::max();

// The fields of `source` with each profile reference's `id_hash` replaced by the hash of its id:
// what an assignment from `source` yields.
FieldMap assigned_fields(const State& source) {
  FieldMap fields = field_map(source);
  const std::pair<const char*, const states::CLutFile*> profiles[] = {
      {profile_paths[0], &source.input.camera.profile},
      {profile_paths[1], &source.film.profile},
      {profile_paths[2], &source.print_options.print_media.profile},
  };
  for (const auto& [path, profile] : profiles) {
    fields[std::string(path) + ".id_hash"] = std::to_string(string_hash(profile->id));
  }
  return fields;
}

template <typename Result>
Result finish_or_abort(std::future<Result>& done, const char* what) {
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    std::fprintf(stderr, "%s did not finish: deadlock\n", what);
    std::abort();
  }
  return done.get();
}

TEST(StateCopy, CopyConstructionCopiesEveryMemberAndKeepsStoredHashes) {
  test::RandomState random(11);
  for (int round = 0; round < 20; ++round) {
    const State source = random.make();
    const State copy(source);  // the random id_hash values do not match their ids
    ASSERT_TRUE(test::same_fields(field_map(copy), field_map(source))) << "round " << round;
  }
  const State fresh;
  const State copy(fresh);
  EXPECT_EQ(copy.film.profile.id_hash, all_ones);
}

TEST(StateCopy, CopyHasItsOwnFilmDamageLockAndList) {
  State source;
  State copy(source);
  copy.film_damage.damage_types.pop_back();
  EXPECT_EQ(source.film_damage.get_damage_type_count(), 3u);

  std::scoped_lock held(copy.film_damage.mutex);
  auto other = std::async(std::launch::async, [&] {
    std::unique_lock lock(source.film_damage.mutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
  });
  finish_or_abort(other, "locking the source's film-damage record");
}

TEST(StateCopy, AssignmentRecomputesProfileHashes) {
  test::RandomState random(12);
  for (int round = 0; round < 20; ++round) {
    const State source = random.make();
    State target = random.make();
    target = source;
    ASSERT_TRUE(test::same_fields(field_map(target), assigned_fields(source))) << "round " << round;
  }
  // Assigning a state to itself changes nothing but the hashes; the damage list stays whole.
  State self = random.make();
  const FieldMap expected = assigned_fields(self);
  const State& alias = self;
  self = alias;
  EXPECT_TRUE(test::same_fields(field_map(self), expected));

  // A new reference carries all ones; assigned, it carries the hash of the empty id.
  State target;
  target = State{};
  EXPECT_EQ(target.film.profile.id_hash, 11160318154034397263u);
}

TEST(StateCopy, MoveAssignmentTakesOnlyTheSpaceStrings) {
  test::RandomState random(13);
  State source = random.make();
  source.input.space.id = "a space id too long for the short-string buffer";
  source.input.space.name = "a space name too long for the short-string buffer";
  const FieldMap expected = assigned_fields(source);
  FieldMap left_behind = field_map(source);
  left_behind["input.space.id"] = "\"\"";
  left_behind["input.space.name"] = "\"\"";

  State target;
  target = std::move(source);
  EXPECT_TRUE(test::same_fields(field_map(target), expected));
  // The source keeps its profile references and damage list; only the two strings moved.
  EXPECT_TRUE(test::same_fields(field_map(source), left_behind));  // NOLINT(bugprone-use-after-move)
}

TEST(StateCopy, ConstructionFromATemporaryCopies) {
  State source;
  State built(std::move(source));
  EXPECT_EQ(source.input.space.id, "rec_709_g22");  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(built.input.space.id, "rec_709_g22");
}

TEST(StateCopy, FilmDamageOfTwoStatesAssignedToEachOtherOnTwoThreadsNeverDeadlocks) {
  test::RandomState random(14);
  State a = random.make({.special_floats = false, .any_bytes = true, .damage_entries = 2});
  State b = random.make({.special_floats = false, .any_bytes = true, .damage_entries = 4});
  std::atomic<bool> go{false};
  auto assign_many = [&go](State& to, const State& from) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 5000; ++i) to.film_damage = from.film_damage;
  };
  auto first = std::async(std::launch::async, assign_many, std::ref(a), std::cref(b));
  auto second = std::async(std::launch::async, assign_many, std::ref(b), std::cref(a));
  go = true;
  finish_or_abort(first, "a = b");
  finish_or_abort(second, "b = a");
}

// Every host thread copies the plug-in's states at once. Whole states copied and assigned from
// two shared sources on two threads, each thread into states of its own, come out whole; under
// ThreadSanitizer the run also shows that a copy touches its source only under the source's lock.
TEST(StateCopy, WholeStatesCopiedAndAssignedFromSharedSourcesOnTwoThreads) {
  test::RandomState random(15);
  const State a = random.make({.special_floats = false, .any_bytes = true, .damage_entries = 2});
  const State b = random.make({.special_floats = false, .any_bytes = true, .damage_entries = 5});
  const FieldMap a_copied = field_map(a), b_copied = field_map(b);
  const FieldMap a_assigned = assigned_fields(a), b_assigned = assigned_fields(b);
  std::atomic<bool> go{false};
  // Ends with `last` assigned to a target and copied into a new state; true when both are whole.
  auto copy_many = [&go](const State& first, const State& last, const FieldMap& assigned, const FieldMap& copied) {
    while (!go) std::this_thread::yield();
    State target;
    for (int i = 0; i < 300; ++i) {
      target = first;
      const State copy(first);
      target = last;
    }
    const State copy(last);
    return test::same_fields(field_map(target), assigned) && test::same_fields(field_map(copy), copied);
  };
  auto first =
      std::async(std::launch::async, copy_many, std::cref(a), std::cref(b), std::cref(b_assigned), std::cref(b_copied));
  auto second =
      std::async(std::launch::async, copy_many, std::cref(b), std::cref(a), std::cref(a_assigned), std::cref(a_copied));
  go = true;
  EXPECT_TRUE(finish_or_abort(first, "copies from a, then b"));
  EXPECT_TRUE(finish_or_abort(second, "copies from b, then a"));
  EXPECT_TRUE(test::same_fields(field_map(a), a_copied)) << "a source is left as it was";
  EXPECT_TRUE(test::same_fields(field_map(b), b_copied)) << "a source is left as it was";
}

TEST(StateCopy, DerivedBloomValues) {
  const states::Bloom bloom;
  EXPECT_EQ(bloom.bloom.get_diffusion_depth(), 8.3999996f);
  EXPECT_EQ(bloom.get_smoothness(), 25.199999f);

  struct Case {
    states::Limits diffusion_amount;
    float depth;
    float smoothness;
  };
  const Case cases[] = {
      {{0, 0, 100, {0, 1}}, 0.0f, 0.0f},
      {{100, 0, 100, {0, 1}}, 12.0f, 36.0f},
      {{50, 0, 100, {0, 2}}, 12.0f, 36.0f},
      {{25, 100, 0, {0, 1}}, 9.0f, 27.0f},  // reversed slider
  };
  for (const auto& c : cases) {
    states::Bloom changed;
    changed.bloom.diffusion_amount = c.diffusion_amount;
    EXPECT_FLOAT_EQ(changed.bloom.get_diffusion_depth(), c.depth);
    EXPECT_FLOAT_EQ(changed.get_smoothness(), c.smoothness);
    EXPECT_EQ(changed.get_smoothness(), 3.0f * changed.bloom.get_diffusion_depth());
  }

  // The default grain resolution factor runs from 100 down to 0.
  EXPECT_FLOAT_EQ(states::Grain{}.resolution_factor.get_normalized_value(), 8.05f);
}

}  // namespace
}  // namespace morvalen

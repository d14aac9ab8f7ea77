/*
 * Checks that each serialized state record has its expected cereal class version registered.
 * registered_version reads cereal's table of versions keyed by the type's hash code, so the test
 * needs no archive and runs before any record is saved or loaded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <typeindex>
#include <typeinfo>

#include "state/ClassVersions.h"

namespace morvalen {
namespace {

template <class T>
std::uint32_t registered_version() {
  // cereal keeps this table in a process-wide static object, and reading it serializes nothing.
  const auto& mapping = cereal::detail::StaticObject<cereal::detail::Versions>::getInstance().mapping;
  const auto found = mapping.find(std::type_index(typeid(T)).hash_code());
  // 0xffffffff marks an unregistered type, so a missing registration fails even where the expected
  // version is 0.
  return found == mapping.end() ? 0xffffffffu : found->second;
}

// Read before anything is written: the table is complete from start-up, version 0 included.
TEST(ClassVersions, EveryVersionedRecordIsRegisteredAtStartUp) {
  using namespace states;
  EXPECT_EQ(registered_version<State>(), 6u);
  EXPECT_EQ(registered_version<Input>(), 8u);
  EXPECT_EQ(registered_version<Camera>(), 2u);
  // Nested types are registered apart from their enclosing record, each with its own version.
  EXPECT_EQ(registered_version<Camera::Exposure>(), 0u);
  EXPECT_EQ(registered_version<WhiteBalance>(), 1u);
  EXPECT_EQ(registered_version<CAReduction>(), 1u);
  EXPECT_EQ(registered_version<Developer>(), 2u);
  EXPECT_EQ(registered_version<FilmProfile>(), 3u);
  EXPECT_EQ(registered_version<FilmCompression>(), 1u);
  EXPECT_EQ(registered_version<Expand>(), 2u);
  EXPECT_EQ(registered_version<Cut>(), 1u);
  EXPECT_EQ(registered_version<Print>(), 5u);
  EXPECT_EQ(registered_version<ColorHead>(), 2u);
  EXPECT_EQ(registered_version<ColorHead::Blending>(), 0u);
  EXPECT_EQ(registered_version<SplitToning>(), 2u);
  EXPECT_EQ(registered_version<Grain>(), 5u);
  EXPECT_EQ(registered_version<Halation>(), 3u);
  EXPECT_EQ(registered_version<Bloom>(), 2u);
  EXPECT_EQ(registered_version<Vignette>(), 2u);
  EXPECT_EQ(registered_version<FilmUndula>(), 2u);
  EXPECT_EQ(registered_version<TimeCurve>(), 0u);
  EXPECT_EQ(registered_version<GateWeave>(), 2u);
  EXPECT_EQ(registered_version<Output>(), 4u);
  EXPECT_EQ(registered_version<FalseColors>(), 3u);
  EXPECT_EQ(registered_version<ClippingColors>(), 1u);
  EXPECT_EQ(registered_version<Export>(), 3u);
  EXPECT_EQ(registered_version<FilmDamage>(), 1u);
  EXPECT_EQ(registered_version<FilmDamage::DamageType>(), 0u);
  EXPECT_EQ(registered_version<CLutFile>(), 3u);
  EXPECT_EQ(registered_version<Position>(), 1u);
  EXPECT_EQ(registered_version<FilmUndulaProfileItem>(), 1u);
  EXPECT_EQ(registered_version<FilmUndulaProfileList>(), 1u);
  EXPECT_EQ(registered_version<GateWeaveProfileItem>(), 1u);
  EXPECT_EQ(registered_version<GateWeaveProfileList>(), 1u);
  // Build-time check that cereal's thread-safe mode is switched on, which guards its shared static
  // tables with locks.
  static_assert(CEREAL_THREAD_SAFE == 1);
}

}  // namespace
}  // namespace morvalen

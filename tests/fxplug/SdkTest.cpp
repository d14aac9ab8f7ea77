/*
 * Checks small SDK helpers: exact CMTime ordering across timescales, the main queue's in-order
 * draining, PopUpButtonView's selection rules, FxImageTile's per-device texture access, and
 * FxError's domain, code and description.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fxplug/sdk/Error.h"
#include "fxplug/sdk/ImageTile.h"
#include "fxplug/sdk/MainQueue.h"
#include "fxplug/sdk/PopUpButtonView.h"
#include "fxplug/sdk/Time.h"
#include "mtl/Device.h"
#include "mtl/SystemDevices.h"

namespace morvalen::fxplug::sdk {
namespace {

TEST(CMTime, OrdersTimesExactlyAcrossTimescales) {
  // big is the largest int64, so cross-multiplying a value by the other timescale overflows 64
  // bits; compare_times must still order big/1000000007 above (big-1)/1000000007.
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const struct {
    CMTime a;
    CMTime b;
    int order;
  } cases[] = {
      {make_time(1, 24), make_time(1000, 24000), 0},
      {make_time(1, 3), make_time(333333, 1000000), 1},
      {make_time(-1, 2), make_time(-1, 3), -1},
      {make_time(-7, 7), make_time(-1, 1), 0},
      {make_time(0, 1), make_time(-1, 600), 1},
      // Products of value and timescale beyond 64 bits.
      {make_time(big, 1000000007), make_time(big - 1, 1000000007), 1},
      {make_time(big, 2147483647), make_time(big, 2147483646), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.value) + "/" + std::to_string(c.a.timescale) + " vs " + std::to_string(c.b.value) +
                 "/" + std::to_string(c.b.timescale));
    const auto order = compare_times(c.a, c.b);
    // Only the sign of compare_times is checked, so -7/7 against -1/1 must give zero although the
    // values differ, and 1/3 must exceed 333333/1000000 by 1/3000000.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
  }
  EXPECT_TRUE(is_valid(make_time(0, 1)));
  // A default CMTime is invalid, and so is one flagged valid with timescale 0.
  EXPECT_FALSE(is_valid(CMTime{}));
  EXPECT_FALSE(is_valid(CMTime{1, 0, time_flag_valid, 0}));
}

TEST(MainQueue, RunsWorkInOrderIncludingWhatTheWorkPosts) {
  MainQueue queue;
  std::vector<int> ran;
  queue.post([&] { ran.push_back(1); });
  queue.post([&] {
    ran.push_back(2);
    // The closure posted during the drain runs in the same drain after 3, so drain returns 4, and
    // the next drain finds nothing.
    queue.post([&] { ran.push_back(4); });
  });
  queue.post([&] { ran.push_back(3); });
  EXPECT_EQ(queue.pending(), 3u);
  EXPECT_EQ(ran.size(), 0u) << "nothing runs before the host drains";
  EXPECT_EQ(queue.drain(), 4u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(queue.drain(), 0u);
}

// -1 means no selection: a new view starts there, any out-of-range select clears the selection,
// and removing all items resets it, while adding items to a view that has a selection keeps the
// selected index.
TEST(PopUpButtonView, KeepsASelectionInsideItsItems) {
  PopUpButtonView view({0, 0, 100, 100}, false);
  EXPECT_EQ(view.index_of_selected_item(), -1);
  view.add_items_with_titles({"a", "b"});
  EXPECT_EQ(view.index_of_selected_item(), 0) << "items added to a button without a selection select the first";
  view.select_item_at_index(1);
  view.add_items_with_titles({"c"});
  EXPECT_EQ(view.index_of_selected_item(), 1);
  for (const int outside : {-1, 3, std::numeric_limits<int>::max()}) {
    view.select_item_at_index(outside);
    EXPECT_EQ(view.index_of_selected_item(), -1) << outside;
  }
  view.select_item_at_index(2);
  view.remove_all_items();
  EXPECT_EQ(view.number_of_items(), 0);
  EXPECT_EQ(view.index_of_selected_item(), -1);
}

TEST(FxImageTile, GivesItsTextureOnlyOnItsOwnDevice) {
  const auto device = mtl::create_system_default_device();
  // A second device with another registry id shows that the texture is handed out only to the
  // device whose id the tile was made with; any other device or null gets nullptr.
  const auto other = mtl::Device::make({.registry_id = 77});
  const auto texture = device->new_texture({});
  const FxImageTile tile(device->registry_id(), {0, 0, 1, 1}, texture);
  EXPECT_EQ(tile.io_surface(), texture.get());
  EXPECT_EQ(tile.metal_texture_for_device(device.get()), texture);
  EXPECT_EQ(tile.metal_texture_for_device(other.get()), nullptr);
  EXPECT_EQ(tile.metal_texture_for_device(nullptr), nullptr);
  const FxImageTile without_surface(device->registry_id(), {0, 0, 1, 1}, nullptr);
  EXPECT_EQ(without_surface.io_surface(), nullptr);
  EXPECT_EQ(without_surface.metal_texture_for_device(device.get()), nullptr);
}

TEST(FxError, CarriesTheDomainTheCodeAndOneDescription) {
  // make_error puts the description under one NSLocalizedDescriptionKey entry, which
  // localized_description reads back.
  const FxError error = make_error(ErrorCode::failed, "Unable to render image");
  EXPECT_EQ(error.domain, "FxPlugErrorDomain");
  EXPECT_EQ(error.code, 32);
  ASSERT_EQ(error.user_info.size(), 1u);
  EXPECT_EQ(error.user_info.begin()->first, "NSLocalizedDescriptionKey");
  EXPECT_EQ(error.localized_description(), "Unable to render image");
  // The numeric enum values are checked, so renumbering the enum fails here.
  EXPECT_EQ(static_cast<int>(ErrorCode::invalid_plugin_state), 5);
  EXPECT_EQ(static_cast<int>(ErrorCode::api_unavailable), 14);
  EXPECT_EQ(static_cast<int>(ErrorCode::parameter_api_unavailable), 100000);
}

}  // namespace
}  // namespace morvalen::fxplug::sdk

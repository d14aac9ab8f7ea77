/*
 * Checks PopUpButtonState's keyed coding, copying and equality, and PopUpButtonRegistry, which
 * keeps one state (entries, selected index, enabled) and at most one registered view per parameter
 * id. A registry change updates the stored state at once. A change meant for a shown view is
 * posted to the process-wide main queue and reaches the view only when a test drains that queue,
 * in posting order. The registry fixture drains the queue around each test so that one test's
 * posted work never runs in another. The later tests cover a view that outlives its registry, a
 * view released before its work runs, and updates from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fxplug/effects/Param.h"
#include "fxplug/params/PopUpButtonState.h"
#include "fxplug/popup/PopUpButton.h"
#include "fxplug/popup/PopUpButtonRegistry.h"
#include "fxplug/sdk/MainQueue.h"
#include "tests/fxplug/TestHost.h"

namespace morvalen::fxplug {
namespace {

using State = PopUpButtonRegistry::ParamState;
using Entries = std::vector<std::string>;

// Index -1 shows that a negative value survives the round trip under the fixed key, and a coder
// without that key decodes to index 0 rather than failing.
TEST(PopUpButtonState, CodesItsIndexUnderItsKey) {
  const PopUpButtonState state(-1);
  sdk::KeyedCoder coder;
  state.encode_with_coder(coder);
  EXPECT_TRUE(coder.contains_value("PopUpButtonState_INDEX"));
  EXPECT_EQ(coder.decode_int32("PopUpButtonState_INDEX"), -1);
  EXPECT_EQ(PopUpButtonState::init_with_coder(coder)->index(), -1);
  EXPECT_EQ(PopUpButtonState::init_with_coder(sdk::KeyedCoder{})->index(), 0) << "a missing key reads 0";
  EXPECT_TRUE(PopUpButtonState::supports_secure_coding());
  EXPECT_TRUE(PopUpButtonState::coding_class().supports_secure_coding);
  // Decoding through the class descriptor builds a fresh object whose own descriptor again names
  // PopUpButtonState.
  EXPECT_EQ(PopUpButtonState::coding_class().init_with_coder(coder)->object_class().name, "PopUpButtonState");
}

// copy() returns a distinct shared object; changing the original afterwards shows that the copy
// keeps its own index.
TEST(PopUpButtonState, CopiesAndComparesByIndex) {
  PopUpButtonState state(4);
  const auto copy = state.copy();
  EXPECT_NE(copy.get(), &state);
  EXPECT_TRUE(copy->is_equal(state));
  state.set_index(5);
  EXPECT_FALSE(copy->is_equal(state)) << "the copy is its own object";
  EXPECT_TRUE(PopUpButtonState(5).is_equal(state));

  // Other reports PopUpButtonState's coding class and encodes the same key with the same index 5,
  // so the false result below shows that is_equal checks the concrete type, not the descriptor or
  // the encoded index.
  class Other final : public sdk::SecureCoding {
  public:
    const sdk::CodingClass& object_class() const override { return PopUpButtonState::coding_class(); }
    void encode_with_coder(sdk::KeyedCoder& coder) const override { coder.encode_int32("PopUpButtonState_INDEX", 5); }
    std::shared_ptr<sdk::SecureCoding> copy() const override { return std::make_shared<Other>(); }
    bool is_equal(const sdk::SecureCoding&) const override { return false; }
  };
  EXPECT_FALSE(state.is_equal(Other())) << "never equal to another class";
}

// Every registry test starts and ends with an empty main queue.
class PopUpRegistry : public testing::Test {
protected:
  // The main queue is shared by the whole process; draining here drops work left by an earlier
  // test so pending() starts at zero.
  void SetUp() override { sdk::main_queue().drain(); }
  // Draining on exit keeps this test's posted closures from running during the next test.
  void TearDown() override { sdk::main_queue().drain(); }
};

// Reading an unknown id returns the default state (no entries, index 0, enabled) without creating
// an entry, since contains() stays false.
TEST_F(PopUpRegistry, KeepsAStatePerParameter) {
  PopUpButtonRegistry registry;
  EXPECT_EQ(registry.get_state(1), (State{{}, 0, true})) << "an id never registered";
  EXPECT_FALSE(registry.contains(1));

  // reg_popup_view seeds entries only for an id without state: the second call with {"c"} still
  // returns true but keeps {"a","b"} and the index 1 set in between.
  EXPECT_TRUE(registry.reg_popup_view(nullptr, 1, {"a", "b"}));
  registry.update_param_index(1, 1);
  EXPECT_TRUE(registry.reg_popup_view(nullptr, 1, {"c"})) << "always true";
  EXPECT_EQ(registry.get_state(1), (State{{"a", "b"}, 1, true})) << "the first registration stays";

  // set_enabled, update_param_entries and update_param_index each create a missing entry from the
  // defaults; for example, id 2 becomes {{}, 0, false}.
  registry.set_enabled(2, false);
  EXPECT_TRUE(registry.contains(2));
  EXPECT_EQ(registry.get_state(2), (State{{}, 0, false}));
  registry.update_param_entries(3, {"x"});
  EXPECT_EQ(registry.get_state(3), (State{{"x"}, 0, true}));
  // The index is stored without checking it against the entries: 7 is kept although id 3 has one
  // entry.
  registry.update_param_index(3, 7);
  registry.enable(3);
  EXPECT_EQ(registry.get_state(3), (State{{"x"}, 7, true}));
  // set_state replaces entries, index and enabled in one call.
  registry.set_state(3, {{"y", "z"}, 1, false});
  EXPECT_EQ(registry.get_state(3), (State{{"y", "z"}, 1, false}));
  EXPECT_EQ(sdk::main_queue().pending(), 0u) << "no view, nothing posted";
}

TEST_F(PopUpRegistry, MakesAViewThatShowsTheStateAndSendsPicks) {
  PopUpButtonRegistry registry;
  registry.reg_popup_view(nullptr, 5, {"Low", "Medium", "High"});
  registry.update_param_index(5, 2);
  test::TestHost host;
  std::vector<std::pair<ParamID, int>> picks;
  // The view is built from the stored state and becomes the id's registered view; the callback
  // receives the view itself, so the handler reads the id and the pick from the sender.
  const auto view = registry.create_view_for_param(&host.manager, 5, [&picks](PopUpButton& sender) {
    picks.emplace_back(sender.param(), sender.index_of_selected_item());
  });
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->param(), 5u);
  EXPECT_EQ(view->api_manager(), &host.manager);
  EXPECT_EQ(view->item_titles(), (Entries{"Low", "Medium", "High"}));
  EXPECT_EQ(view->index_of_selected_item(), 2);
  EXPECT_TRUE(view->is_enabled());
  EXPECT_EQ(registry.get_param(5), view);
  // The look of the plug-in's pop-ups.
  EXPECT_FALSE(view->pulls_down());
  EXPECT_EQ(view->font_size(), 12.0);
  EXPECT_EQ(view->autoresizing_mask(), 2u);
  EXPECT_FALSE(view->is_bordered());
  EXPECT_EQ(view->alignment(), 0);
  EXPECT_EQ(view->content_tint_color(), (sdk::Color{0.84, 0.84, 0.84, 1.0}));
  EXPECT_EQ(view->background_color(), view->content_tint_color());

  // pick_item_at_index acts like a user pick: index 0 reaches the callback as (5, 0), while 9 lies
  // outside the three items and gives no callback.
  view->pick_item_at_index(0);
  view->pick_item_at_index(9);  // no such item
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], (std::pair<ParamID, int>{5u, 0}));

  // Disabling reaches the shown view only through the main queue, so the drain is needed before
  // the view refuses the pick.
  registry.set_enabled(5, false);
  sdk::main_queue().drain();
  view->pick_item_at_index(1);
  EXPECT_EQ(picks.size(), 1u) << "a disabled view takes no input";
}

TEST_F(PopUpRegistry, ChangesAShownViewOnlyOnTheMainQueueInOrder) {
  PopUpButtonRegistry registry;
  registry.reg_popup_view(nullptr, 1, {"a"});
  // A null manager and an empty callback are accepted; this test never picks.
  const auto view = registry.create_view_for_param(nullptr, 1, {});
  registry.update_param_entries(1, {"p", "q", "r"});
  registry.update_param_index(1, 2);
  registry.set_enabled(1, false);
  registry.update_param_index(1, 1);
  EXPECT_EQ(view->item_titles(), (Entries{"a"})) << "nothing changes before the main queue runs";
  EXPECT_EQ(registry.get_state(1), (State{{"p", "q", "r"}, 1, false})) << "the state changes at once";
  // Each of the four updates posted one closure, and they apply in posting order: index 2 is set
  // first and then overwritten by 1.
  EXPECT_EQ(sdk::main_queue().drain(), 4u);
  EXPECT_EQ(view->item_titles(), (Entries{"p", "q", "r"}));
  EXPECT_EQ(view->index_of_selected_item(), 1) << "the later index wins";
  EXPECT_FALSE(view->is_enabled());
}

// Removal compares addresses: remove_custom_view and a destroyed view's unregister callback clear
// the entry only while it still points at that same view.
TEST_F(PopUpRegistry, ForgetsAViewOnlyForThatView) {
  PopUpButtonRegistry registry;
  // Creating a second view for id 1 replaces the first as the registered one.
  auto older = registry.create_view_for_param(nullptr, 1, {});
  const auto newer = registry.create_view_for_param(nullptr, 1, {});
  EXPECT_EQ(registry.get_param(1), newer);
  registry.remove_custom_view(1, older.get());
  EXPECT_EQ(registry.get_param(1), newer) << "another view than the registered one";
  older.reset();  // its unregister callback names the older view
  EXPECT_EQ(registry.get_param(1), newer);
  const PopUpButton* newer_address = newer.get();
  // The pointer now matches the registered view, so id 1 is cleared.
  registry.remove_custom_view(1, newer_address);
  EXPECT_EQ(registry.get_param(1), nullptr);

  auto shown = registry.create_view_for_param(nullptr, 2, {});
  shown.reset();
  EXPECT_EQ(registry.get_param(2), nullptr) << "a destroyed view unregisters itself";
  // add_custom_view registers an existing view under any id, here id 2 for a view made for id 1.
  registry.add_custom_view(2, newer);
  EXPECT_EQ(registry.get_param(2), newer);
}

// Only id 1 gets registry state below; id 2 exists only on the host, and id 9 has a view but no
// state.
TEST_F(PopUpRegistry, ReloadsIndexesFromTheHostAndSelectsThemInTheViews) {
  test::TestHost host;
  const CustomPopupMenuParam first("First", 1);
  const CustomPopupMenuParam second("Second", 2);
  auto create = host.creation();
  first.add(create, 0, 0);
  second.add(create, 0, 0);
  PopUpButtonRegistry registry;
  // reg_view puts the entries a, b and c into the registry state for id 1.
  first.reg_view(&host.manager, registry, {"a", "b", "c"});
  const auto view = registry.create_view_for_param(&host.manager, 1, {});
  const auto unregistered_view = registry.create_view_for_param(&host.manager, 9, {});
  auto set = host.setting();
  first.set(set, 2);
  second.set(set, 1);

  auto get = host.retrieval();
  // Reloading reads the host value for each id that has state, stores the index at once and posts
  // the view update; an id that has only a view gets a disabled default state.
  registry.reload_params_state(get);
  EXPECT_EQ(registry.get_state(1), (State{{"a", "b", "c"}, 2, true}));
  EXPECT_FALSE(registry.contains(2)) << "only registered parameters are read";
  EXPECT_EQ(registry.get_state(9), (State{{}, 0, false})) << "a view without a state gets a disabled one";
  // The view keeps its creation-time index 0 until the queue runs.
  EXPECT_EQ(view->index_of_selected_item(), 0);
  sdk::main_queue().drain();
  EXPECT_EQ(view->index_of_selected_item(), 2);
}

// CustomPopupMenuParam makes the registry calls for its own id 3, and its set_enabled also writes
// the host's flags.
TEST_F(PopUpRegistry, CustomPopUpParamsWorkThroughTheRegistryAndTheHost) {
  test::TestHost host;
  PopUpButtonRegistry registry;
  const CustomPopupMenuParam param("Custom", 3);
  auto create = host.creation();
  param.add(create, 0, 0);
  EXPECT_TRUE(param.reg_view(&host.manager, registry, {"one", "two"}));
  param.update_view_index(registry, 1);
  param.update_view_entries(registry, {"uno", "dos", "tres"});
  EXPECT_EQ(registry.get_state(3), (State{{"uno", "dos", "tres"}, 1, true}));
  auto set = host.setting();
  EXPECT_TRUE(param.set_enabled(set, registry, false));
  EXPECT_FALSE(registry.get_state(3).enabled);
  // Disabling stores flags 0x4 on the host and enabling clears them to 0, so set_enabled changes
  // both the registry and the host.
  EXPECT_EQ(host.flags(3), 0x4u);
  EXPECT_TRUE(param.set_enabled(set, registry, true));
  EXPECT_TRUE(registry.get_state(3).enabled);
  EXPECT_EQ(host.flags(3), 0x0u);
  // update_view replaces entries, index and enabled together.
  param.update_view(registry, {"solo"}, 0, false);
  EXPECT_EQ(registry.get_state(3), (State{{"solo"}, 0, false})) << "nothing of the earlier state survives";
}

// The host keeps its views: one may outlive the registry (and the plug-in instance) that made
// it. Destroying it then must not reach the registry, and work posted for it must not touch it
// once the host has let it go. Under AddressSanitizer any touch of the gone registry fails.
TEST_F(PopUpRegistry, AViewOutlivesItsRegistrySafely) {
  // The view is held outside the block, as the host holds it, while the registry is destroyed at
  // the block's end with two updates still queued.
  std::shared_ptr<PopUpButton> view;
  std::weak_ptr<PopUpButton> watch;
  {
    PopUpButtonRegistry registry;
    registry.reg_popup_view(nullptr, 4, {"a", "b"});
    view = registry.create_view_for_param(nullptr, 4, {});
    watch = view;
    registry.update_param_index(4, 1);
    registry.set_enabled(4, false);
  }
  // Draining after the registry is gone still applies index 1 and the disabled flag to the
  // surviving view.
  sdk::main_queue().drain();
  EXPECT_EQ(view->index_of_selected_item(), 1) << "posted work reaches a view that is still shown";
  EXPECT_FALSE(view->is_enabled());
  view.reset();  // runs the unregister callback: the registry is gone
  EXPECT_TRUE(watch.expired());
}

TEST_F(PopUpRegistry, WorkPostedForAViewTheHostLetGoIsDropped) {
  PopUpButtonRegistry registry;
  registry.reg_popup_view(nullptr, 4, {"a", "b"});
  auto view = registry.create_view_for_param(nullptr, 4, {});
  const std::weak_ptr<PopUpButton> watch = view;
  registry.update_param_entries(4, {"x"});
  registry.update_param_index(4, 0);
  // Dropping the last owner destroys the view while its two closures are still queued.
  view.reset();
  EXPECT_TRUE(watch.expired()) << "posted work does not keep the view alive";
  EXPECT_EQ(registry.get_param(4), nullptr);
  EXPECT_EQ(sdk::main_queue().drain(), 2u);  // runs, finds no view, does nothing
  // The stored state does not depend on a view: it still holds {"x"} and index 0.
  EXPECT_EQ(registry.get_state(4), (State{{"x"}, 0, true}));
}

// Host threads change the registry while the main queue runs and the host drops and makes
// views; meant for the thread sanitizer as much as for the result.
TEST_F(PopUpRegistry, TakesChangesFromSeveralThreads) {
  // The registry lives on the heap so that it can be destroyed before the main loop stops, while
  // queued work and the kept view remain.
  auto registry = std::make_unique<PopUpButtonRegistry>();
  registry->reg_popup_view(nullptr, 1, {"a", "b", "c"});
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  // Three writer threads each run 300 rounds of index, enabled and entries updates for id 1; (i +
  // t) % 3 keeps every index within the three entries.
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&registry, t] {
      for (int i = 0; i < 300; ++i) {
        registry->update_param_index(1, (i + t) % 3);
        registry->set_enabled(1, i % 2 == 0);
        registry->update_param_entries(1, {"a", "b", "c"});
      }
    });
  }
  // This thread plays the host's main thread and keeps draining while the writers post.
  std::thread main_loop([&done] {
    while (!done) sdk::main_queue().drain();
  });
  // Fifty views are made and dropped at once, so registrations and unregistrations race with the
  // posted work.
  for (int i = 0; i < 50; ++i) auto view = registry->create_view_for_param(nullptr, 1, {});
  const auto kept = registry->create_view_for_param(nullptr, 1, {});
  for (auto& thread : threads) thread.join();
  // The registry is destroyed while the main loop still runs, so queued closures may run after it
  // is gone.
  registry.reset();
  done = true;
  main_loop.join();
  // A final drain applies whatever remained; every writer posts the same entries, so the kept view
  // ends with a, b and c in any interleaving.
  sdk::main_queue().drain();
  EXPECT_EQ(kept->item_titles(), (Entries{"a", "b", "c"}));
}

}  // namespace
}  // namespace morvalen::fxplug

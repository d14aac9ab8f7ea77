/*
 * Drives the plug-in through a host Driver and checks what a host would see: its properties, the
 * parameter groups it adds, the errors it returns when a protocol is withheld, the state blobs it
 * hands out and the frames it renders. Each test gets its own temporary home and Driver from the
 * PluginTest fixture. state_now reads a state blob at frame_time, and render feeds a blob and the
 * 64x48 test tile through the driver, then reads the destination back as floats. Render tests end
 * by using free_queues to check that 16 command queues of the default GPU's shared cache are free
 * again, so every render, failed or concurrent, must hand its lease back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/SimpleSingleton.h"
#include "fxplug/effects/PluginState.h"
#include "gpu/GpuDeviceCache.h"
#include "host/Driver.h"
#include "host/TestFrame.h"
#include "host/Tiles.h"
#include "mtl/DispatchTrace.h"
#include "mtl/Device.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "support/TempHome.h"
#include "tests/fxplug/plugin/PluginFixture.h"

namespace morvalen::fxplug {
namespace {

using host::Driver;
using sdk::CMTime;
using sdk::FxImageTile;

// Size of every source and destination tile; the look test compares the output value by value with
// make_test_frame at this same size.
constexpr std::size_t width = 64, height = 48;
// One fixed time, made from 12 and 24, used for every state read and render, so two reads differ
// only through the plug-in's own stepping.
constexpr CMTime frame_time = sdk::make_time(12, 24);

// Parses a blob from the plug-in into a PluginState; a blob that does not parse shows up in the
// field assertions that follow.
PluginState decode(const sdk::DataRef& blob) {
  PluginState state;
  state.read_from_buffer(blob.get());
  return state;
}

// Turns a state back into a blob, as the mask test does with its changed state; a failed write is
// recorded, but the blob is still returned.
sdk::DataRef encode(const PluginState& state) {
  sdk::DataRef blob;
  EXPECT_TRUE(state.write_to_buffer(blob));
  return blob;
}

// Wraps raw text as a blob so a render can be handed a state the plug-in never wrote.
sdk::DataRef text_blob(const std::string& text) { return sdk::Data::with_bytes(text.data(), text.size()); }

// Each call makes a new source tile that holds the test frame.
FxImageTile test_tile() { return host::make_tile(width, height, host::make_test_frame(width, height)); }

// How many queues of the default GPU can be borrowed now (all are handed back).
std::size_t free_queues() {
  std::vector<CommandQueueLease> leases;
  // Borrows until the cache refuses. Each lease kept in the vector holds its queue, so the size is
  // the number of free queues, and destroying the vector on return gives them all back.
  for (;;) {
    auto lease = SimpleSingleton<gpu_device_cache>::Instance().borrow_command_queue(mtl::default_device_registry_id);
    if (!lease) break;
    leases.push_back(std::move(lease));
  }
  return leases.size();
}

// home_ is declared before driver_, so it is built before the driver and destroyed after it.
class PluginTest : public ::testing::Test {
protected:
  // Both effects switched as asked.
  void switch_effects(bool undula, bool weave) {
    // A failing ASSERT here leaves only this helper; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(driver_.set_parameter(FilmUndula::enabled_id, undula).has_value());
    ASSERT_TRUE(driver_.set_parameter(GateWeave::enabled_id, weave).has_value());
  }

  sdk::DataRef state_now() {
    auto state = driver_.plugin_state(frame_time);
    EXPECT_TRUE(state.has_value());
    // A failed read gives a null blob after recording the failure, so callers can assert on the
    // blob or render with it.
    return state.value_or(nullptr);
  }

  // Renders `state` over the test tile: the destination's texels, or the failure.
  std::expected<std::vector<float>, sdk::FxError> render(const sdk::DataRef& state) {
    // Each call makes its own blank destination, so concurrent renders never share one.
    const FxImageTile destination = host::make_tile(width, height);
    auto rendered = driver_.render(test_tile(), destination, state, frame_time);
    // The driver's error is passed through unchanged, so tests can check its code and description.
    if (!rendered) return std::unexpected(rendered.error());
    return host::read_tile(destination);
  }

  morvalen::test::TempHome home_;
  Driver driver_;
};

TEST_F(PluginTest, AnswersItsProperties) {
  using sdk::PropertyNumber;
  const sdk::PropertyDictionary expected{{"ChangesOutputSize", PropertyNumber(false)},
                                         {"NeedsFullBuffer", PropertyNumber(true)},
                                         {"VariesWhenParamsAreStatic", PropertyNumber(true)},
                                         {"DesiredProcessingColorInfo", PropertyNumber(std::uint64_t{2})}};
  // The whole dictionary is compared, so an extra or missing key fails as well as a wrong value.
  EXPECT_EQ(driver_.properties(), expected);
}

TEST_F(PluginTest, AddsBothEffectGroupsEnabledAndNoOptionsGroup) {
  const auto undula = driver_.store().find(FilmUndula::group_id);
  const auto weave = driver_.store().find(GateWeave::group_id);
  ASSERT_TRUE(undula && weave);
  EXPECT_EQ(undula->name, "Film Undula");
  EXPECT_EQ(weave->name, "Gate Weave");
  EXPECT_EQ(driver_.store().find(FilmUndula::enabled_id)->default_value, host::ParameterValue(true));
  EXPECT_EQ(driver_.store().find(GateWeave::enabled_id)->default_value, host::ParameterValue(true));
  // 1500 and 1501 are the Options group and its Check profiles button, as the next test shows; the
  // default configuration adds neither.
  EXPECT_FALSE(driver_.store().find(1500).has_value());
  EXPECT_FALSE(driver_.store().find(1501).has_value());
}

TEST_F(PluginTest, OptionsGroupFollowsTheConfiguration) {
  // Switching check_profiles on in a copy of the product configuration is enough for the Options
  // group to appear; the Driver builds its plug-in through the lambda.
  SuiteConfig config = undula_suite_config();
  config.check_profiles = true;
  Driver checking([&] { return std::make_unique<test::ConfiguredPlugin>(config); });
  const auto group = checking.store().find(1500);
  const auto button = checking.store().find(1501);
  ASSERT_TRUE(group && button);
  EXPECT_EQ(group->name, "Options");
  EXPECT_EQ(button->name, "Check profiles");
  EXPECT_EQ(button->kind, host::ParameterKind::push_button);
  EXPECT_EQ(button->group, 1500u);
}

// The plug-in is built by hand rather than by the Driver, so the creation protocol can be withheld
// before add_parameters; it must then fail with code 14 and leave the store empty.
TEST_F(PluginTest, HostWithoutCreationProtocolGetsCode14) {
  host::ParameterStore store;
  host::HostApiManager manager(store);
  manager.withhold(sdk::Protocol::FxParameterCreationAPI_v5);
  MorvalenUndulaFCP_XPC_v2 plugin;
  ASSERT_TRUE(plugin.init_with_api_manager(&manager));
  sdk::FxError error;
  EXPECT_FALSE(plugin.add_parameters(&error));
  EXPECT_EQ(error.code, 14);
  EXPECT_EQ(error.localized_description(), "Unable to obtain an FxPlug API Object");
  EXPECT_EQ(error.user_info.size(), 1u);
  EXPECT_TRUE(store.parameters().empty());
}

TEST_F(PluginTest, ParameterChangesReachTheEffects) {
  // Looks the parameter up on each call, so it sees the visibility set after each change.
  const auto hidden = [&] { return driver_.store().find(FilmUndula::exposure_id)->hidden(); };
  ASSERT_TRUE(hidden()) << "the default preset hides the details";
  // Profile 0 must show the detail parameters such as exposure.
  ASSERT_TRUE(driver_.set_parameter(FilmUndula::profile_id, 0).has_value());  // "Custom"
  EXPECT_FALSE(hidden());

  // Without the dynamic protocol no effect sees the change.
  driver_.api_manager().withhold(sdk::Protocol::FxDynamicParameterAPI_v3);
  // Once the dynamic protocol is withheld, setting profile 1 fails with code 100000 and exposure
  // stays shown, so no effect reacted.
  const auto changed = driver_.set_parameter(FilmUndula::profile_id, 1);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().code, 100000);
  EXPECT_EQ(changed.error().localized_description(), "Unable to retrieve dynamic API");
  EXPECT_FALSE(hidden());
}

TEST_F(PluginTest, StateRoadModulatesOnlyWhileAnEffectIsOn) {
  // With both effects off, two reads at the same time must give byte-identical blobs.
  switch_effects(false, false);
  const sdk::DataRef first = state_now();
  const sdk::DataRef second = state_now();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->view(), second->view()) << "a state read stepped the curves with both effects off";
  const PluginState still = decode(first);
  const State defaults;
  // The plug-in stays enabled as a whole; only the two effect records are off, and the values they
  // modulate keep their defaults.
  EXPECT_TRUE(still.enabled);
  EXPECT_FALSE(still.film_undula.enabled);
  EXPECT_FALSE(still.gate_weave.enabled);
  EXPECT_EQ(still.print_options.exposure, defaults.print_options.exposure);
  EXPECT_EQ(still.gate_weave.translate_x, defaults.gate_weave.translate_x);

  // Each effect is switched on alone: two reads at one time must differ in what that effect moves,
  // exposure for Film Undula and the x or y translation for Gate Weave.
  for (const bool undula : {true, false}) {
    switch_effects(undula, !undula);
    const PluginState a = decode(state_now());
    const PluginState b = decode(state_now());
    if (undula) {
      EXPECT_NE(a.print_options.exposure, b.print_options.exposure) << "two reads of one time, one step each";
    } else {
      EXPECT_TRUE(a.gate_weave.translate_x != b.gate_weave.translate_x ||
                  a.gate_weave.translate_y != b.gate_weave.translate_y);
    }
  }

  // Once the retrieval protocol is withheld, a state read fails with code 100000.
  driver_.api_manager().withhold(sdk::Protocol::FxParameterRetrievalAPI_v7);
  const auto refused = driver_.plugin_state(frame_time);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, 100000);
  EXPECT_EQ(refused.error().localized_description(), "Unable to retrieve FxParameterRetrievalAPI_v6");
}

TEST_F(PluginTest, RendersTheFilmLookIntoTheDestination) {
  const auto output = render(state_now());
  ASSERT_TRUE(output.has_value()) << output.error().localized_description();
  const std::vector<float> input = host::make_test_frame(width, height);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < output->size(); ++i) {
    ASSERT_TRUE(std::isfinite((*output)[i])) << "texel value " << i;
    // A value counts as changed when it moves by more than 0.001; more than a quarter of all
    // values read back must change.
    changed += std::fabs((*output)[i] - input[i]) > 1e-3f;
  }
  EXPECT_GT(changed, output->size() / 4) << "the look left the frame as it was";
  // The render must have handed its queue back to the shared cache.
  EXPECT_EQ(free_queues(), 16u);
}

// A state cannot build stages that the suite leaves out, nor reach profile files outside the
// user's library: with every stage switched on and every profile pointing elsewhere it renders
// the same dispatches and pixels as the plain state.
TEST_F(PluginTest, StagesAreThoseOfTheIncludeMaskWhateverTheStateHolds) {
  // The plain state has both effects off, so its stepping curves stay still and the two renders
  // can be compared exactly.
  switch_effects(false, false);
  const sdk::DataRef plain = state_now();
  PluginState tampered = decode(plain);
  // Each of the film, print media and camera profiles is marked present, with an id and a path
  // leading out of the user's library. Each cache folder sits in the temporary home, so its
  // creation would show that a profile was loaded.
  for (states::CLutFile* profile :
       {&tampered.film.profile, &tampered.print_options.print_media.profile, &tampered.input.camera.profile}) {
    profile->id = "elsewhere";
    profile->is_exist = true;
    profile->local_path = "/../../../../../etc/passwd";
    profile->storage_dir_path = "/";
    profile->cache_dir_path = home_.dir() / "cache";
  }
  // Switches on every stage record listed here, whatever the suite's mask includes.
  tampered.input.enabled = tampered.input.camera.enabled = tampered.input.developer.enabled = true;
  tampered.input.ca_reduction.enabled = tampered.film.enabled = tampered.film_compression.enabled = true;
  tampered.expand.enabled = tampered.print_options.print_media.enabled = true;
  tampered.grain_options.enabled = tampered.halation_options.enabled = tampered.bloom_options.enabled = true;
  tampered.vignette_options.enabled = tampered.output.false_colors.enabled = true;

  // A first frame makes what a queue keeps for later frames (the identity LUT of the print).
  ASSERT_TRUE(render(plain).has_value());
  std::vector<std::vector<std::string>> functions;
  std::vector<std::vector<float>> pixels;
  // Renders the plain and the changed state under a dispatch trace, keeping the pixels and the
  // names of the compute functions in dispatch order.
  for (const sdk::DataRef& state : {plain, encode(tampered)}) {
    mtl::ScopedDispatchTrace trace;
    const auto output = render(state);
    ASSERT_TRUE(output.has_value()) << output.error().localized_description();
    pixels.push_back(*output);
    functions.emplace_back();
    for (const auto& dispatch : trace.records()) functions.back().push_back(dispatch.function);
  }
  // Both the function order and the pixels must match exactly.
  EXPECT_EQ(functions[1], functions[0]);
  EXPECT_EQ(pixels[1], pixels[0]);
  // No render created the cache folder that the changed profiles named.
  EXPECT_FALSE(std::filesystem::exists(home_.dir() / "cache"));
}

TEST_F(PluginTest, UnusableRendersFailWithTheirCodeAndGiveTheQueueBack) {
  const sdk::DataRef state = state_now();
  const FxImageTile source = test_tile();
  const FxImageTile destination = host::make_tile(width, height);
  const sdk::FxRect bounds{0, 0, width, height};
  // A tile with no texture at all.
  const FxImageTile no_surface(mtl::default_device_registry_id, bounds, nullptr);
  // Half as wide as the source, so the sizes differ: 32x48 against 64x48.
  const FxImageTile narrow = host::make_tile(width / 2, height);
  const FxImageTile eight_bit = host::make_tile(width, height, mtl::PixelFormat::rgba8_unorm);
  // Bounds of 0x0 laid over the 64x48 source texture.
  const FxImageTile empty_bounds(mtl::default_device_registry_id, {0, 0, 0, 0},
                                 source.metal_texture_for_device(mtl::create_system_default_device().get()));
  // The source's own texture, under a registry id that is not the default device's.
  const FxImageTile elsewhere(0xdead, bounds,
                              source.metal_texture_for_device(mtl::create_system_default_device().get()));

  struct Case {
    const char* what;
    FxImageTile source;
    FxImageTile destination;
    sdk::DataRef state;
    int code;
    std::string description;
  };
  const std::string invalid = "Invalid plugin state received from host";
  // A null state or a missing surface gives code 5 with the invalid-state text, and a blob that is
  // no usable state gives 32. Mismatched size, bounds, pixel format or device give 5 with a
  // description that names the problem.
  const Case cases[] = {
      {"no state", source, destination, nullptr, 5, invalid},
      {"source without surface", no_surface, destination, state, 5, invalid},
      {"destination without surface", source, no_surface, state, 5, invalid},
      {"not JSON", source, destination, text_blob("{\"value0\": [1, 2"), 32, "Unable to render image"},
      {"no render state", source, destination, text_blob("{\"value0\": {}}"), 32, "Unable to render image"},
      {"destination of another size", source, narrow, state, 5,
       "Destination image is 32x48 pixels but the source image is 64x48"},
      {"source bounds that are not its texture", empty_bounds, destination, state, 5,
       "Source image is 64x48 pixels but its bounds are 0x0"},
      {"8-bit destination", source, eight_bit, state, 5,
       "Destination image has an unsupported pixel format: only RGBA 16-bit and 32-bit float are rendered"},
      {"source on a GPU that does not hold it", elsewhere, destination, state, 5,
       "Source image is not on the GPU it names"},
  };
  // Read before the cases, so the end can check that no failed render wrote into the destination.
  const std::vector<float> untouched = host::read_tile(destination);
  for (const Case& c : cases) {
    sdk::FxError error;
    EXPECT_FALSE(driver_.plugin().render_destination_image(c.destination, {c.source}, c.state, frame_time, &error))
        << c.what;
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_EQ(error.domain, "FxPlugErrorDomain") << c.what;
    EXPECT_EQ(error.localized_description(), c.description) << c.what;
    // Every error carries exactly one user-info entry.
    EXPECT_EQ(error.user_info.size(), 1u) << c.what;
  }
  EXPECT_EQ(host::read_tile(destination), untouched);
  // A render that fails, at any of these checks, still gives its queue back.
  EXPECT_EQ(free_queues(), 16u);
}

// A compute function that fails leaves the textures it was to write as they were: the render that
// committed it fails with code 32 instead of handing back that frame, and gives its queue back.
TEST_F(PluginTest, ARenderWhoseComputeFunctionFailsFails) {
  // A float texture the size of the source, usable only for shader reads. It meets the size and
  // format rules of the previous test, so the failure comes from the GPU work itself.
  const auto device = mtl::create_system_default_device();
  mtl::TextureDescriptor descriptor;
  descriptor.pixel_format = mtl::PixelFormat::rgba32_float;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.usage = mtl::usage::shader_read;  // the function writing the frame is refused it
  const FxImageTile read_only(device->registry_id(), {0, 0, width, height}, device->new_texture(descriptor));
  sdk::FxError error;
  ::testing::internal::CaptureStderr();  // the device's line on the failed command buffer
  const bool rendered =
      driver_.plugin().render_destination_image(read_only, {test_tile()}, state_now(), frame_time, &error);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(rendered);
  EXPECT_EQ(error.code, 32);
  EXPECT_EQ(error.localized_description(), "Unable to render image");
  EXPECT_EQ(free_queues(), 16u);
}

TEST_F(PluginTest, RenderWaitsABoundedTimeForAQueue) {
  const sdk::DataRef state = state_now();
  std::vector<CommandQueueLease> leases;
  // Drains every queue of the default GPU, so the render below has none to take.
  while (auto lease =
             SimpleSingleton<gpu_device_cache>::Instance().borrow_command_queue(mtl::default_device_registry_id)) {
    leases.push_back(std::move(lease));
  }
  ASSERT_EQ(leases.size(), 16u);

  // With a 60 ms wait, the render must fail with code 32 no sooner than 60 ms after it starts.
  driver_.plugin().set_command_queue_wait(std::chrono::milliseconds(60));
  const auto started = std::chrono::steady_clock::now();
  const auto refused = render(state);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, 32);
  EXPECT_EQ(refused.error().localized_description(), "Unable to render image");

  // A queue handed back while the render waits is taken.
  driver_.plugin().set_command_queue_wait(std::chrono::seconds(20));
  std::jthread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    leases.pop_back();
  });
  const auto rendered = render(state);
  EXPECT_TRUE(rendered.has_value());
  // Joined before leases is cleared, since the thread also pops from it.
  giver.join();
  // Dropping the remaining leases lets free_queues find 16 again.
  leases.clear();
  EXPECT_EQ(free_queues(), 16u);
}

// The host renders one instance's frames on several threads at once, each on its own queue:
// every frame comes out as a render on its own does.
TEST_F(PluginTest, ConcurrentRendersMatchASingleRender) {
  switch_effects(false, false);
  // The blob is read once and shared by every thread, so only the concurrency could make frames
  // differ.
  const sdk::DataRef state = state_now();
  const auto single = render(state);
  ASSERT_TRUE(single.has_value());
  constexpr int threads = 6;
  std::vector<std::expected<std::vector<float>, sdk::FxError>> outputs(threads);
  {
    std::vector<std::jthread> renders;
    // Each thread writes only its own slot, and the jthreads join when the inner block ends,
    // before outputs is read.
    for (int i = 0; i < threads; ++i) renders.emplace_back([&, i] { outputs[i] = render(state); });
  }
  for (const auto& output : outputs) {
    ASSERT_TRUE(output.has_value()) << output.error().localized_description();
    // Every concurrent frame must equal the single render exactly.
    EXPECT_EQ(*output, *single);
  }
  EXPECT_EQ(free_queues(), 16u);
}

TEST_F(PluginTest, RectanglesFollowTheFirstSource) {
  MorvalenFxplugXPC& plugin = driver_.plugin();
  const FxImageTile source = test_tile();
  sdk::FxRect rect{1, 2, 3, 4};
  sdk::FxError error;
  // An empty source list is refused, and no error code is set.
  EXPECT_FALSE(plugin.destination_image_rect(rect, {}, source, nullptr, frame_time, &error));
  EXPECT_EQ(error.code, 0) << "no error is set";
  // With one source, the destination rect becomes that source's pixel bounds.
  EXPECT_TRUE(plugin.destination_image_rect(rect, {source}, source, nullptr, frame_time, &error));
  EXPECT_EQ(rect, source.image_pixel_bounds());
  // Any tile index, even one past the single source, gets back the asked tile unchanged.
  for (const std::size_t index : {0u, 1u, 7u}) {
    const sdk::FxRect tile{3, 5, 40, 30};
    sdk::FxRect answer;
    EXPECT_TRUE(plugin.source_tile_rect(answer, index, {source}, tile, source, nullptr, frame_time, &error));
    EXPECT_EQ(answer, tile);
  }
}

TEST_F(PluginTest, CustomViewsOnlyForRegisteredPopUps) {
  MorvalenFxplugXPC& plugin = driver_.plugin();
  // The profile pop-up has no custom classes, and with the custom action protocol withheld no view
  // is made for it.
  EXPECT_FALSE(plugin.classes_for_custom_parameter_id(FilmUndula::profile_id).has_value());
  driver_.api_manager().withhold(sdk::Protocol::FxCustomParameterActionAPI_v4);
  EXPECT_EQ(plugin.create_view_for_parameter_id(FilmUndula::profile_id), nullptr);
}

// A plug-in class without a product suite cannot serve, and says so instead of crashing.
TEST_F(PluginTest, BareClassHasNoSuite) {
  host::ParameterStore store;
  host::HostApiManager manager(store);
  MorvalenFxplugXPC bare;
  ASSERT_TRUE(bare.init_with_api_manager(&manager));
  sdk::FxError error;
  // The base class adds no parameters yet reports success, while a render through it fails with
  // code 32.
  EXPECT_TRUE(bare.add_parameters(&error));
  EXPECT_TRUE(store.parameters().empty());
  const FxImageTile source = test_tile();
  EXPECT_FALSE(
      bare.render_destination_image(host::make_tile(width, height), {source}, state_now(), frame_time, &error));
  EXPECT_EQ(error.code, 32);
}

}  // namespace
}  // namespace morvalen::fxplug

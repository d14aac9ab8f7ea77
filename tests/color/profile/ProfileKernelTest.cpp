#include <gtest/gtest.h>

#include <cmath>

#include "ProfileTesting.h"
#include "color/profile/ProfileKernels.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/color/CameraProfile.h"
#include "shaders/abi/color/ClutNormalize.h"
#include "shaders/abi/color/FilmProfile.h"

namespace morvalen {
namespace {

namespace film_arg = shaders::abi::film_profile;
namespace camera_arg = shaders::abi::camera_profile;
using test::Rgba;
namespace fs = std::filesystem;

// Colours on and between the LUT's nodes, with alphas of their own.
std::vector<Rgba> frame_colours() {
  return {{0.2f, 0.4f, 0.6f, 1.0f}, {0.93f, 0.11f, 0.52f, 0.5f}, {0.0f, 1.0f, 0.3f, 0.25f}, {0.7f, 0.7f, 0.7f, 1.0f}};
}

class ProfileKernelTest : public test::ProfileTest {
protected:
  ProfileKernelTest() {
    fs::create_directories(storage() + "/LUTs/film");
    fs::create_directories(storage() + "/LUTs/camera");
  }

  // The state naming the film `local_path` (with its catalogue record in the library) after
  // the state has been resolved against the user's databases, as a preset or the suite does.
  State film_state(const std::string& id) {
    {
      platform::film::ProfileStorage films(storage(), false);
      EXPECT_FALSE(films.add(test::catalogue_record("film", id), false));
    }
    State state;
    state.film.profile.id = id;
    EXPECT_FALSE(state.update(user(), nullptr));
    return state;
  }

  std::string film_file(const std::string& id) const { return storage() + test::library_lut_path("film", id, ".mlut"); }

  std::vector<Rgba> run(Kernel& kernel, const std::vector<Rgba>& colours, bool two_textures_form = false) {
    const auto source = image(colours.size(), 1, colours);
    const auto destination = desc(colours.size(), 1).make(queue());
    if (two_textures_form) {
      kernel.process(source, destination);
    } else {
      kernel.set_source(source);
      kernel.set_destination(destination);
      kernel.process();
    }
    return test::texels_of(*destination);
  }
};

// The whole road: a catalogue record, a state resolved against the user's library, the film
// kernel reading the container through the cache, and a frame: a profile whose LUT inverts red
// changes the red channel and nothing else.
TEST_F(ProfileKernelTest, AFilmProfileThatInvertsRedChangesOnlyRed) {
  State state = film_state("kodak:red-inverter");
  state.film.compression_enabled = false;  // on by default, it would roll off the highlights
  write_film(film_file("kodak:red-inverter"), stock(test::red_inverted));
  EXPECT_EQ(state.film.profile.get_path(), film_file("kodak:red-inverter"));
  for (const bool two_textures_form : {false, true}) {
    FilmProfileKernel kernel(queue(), state, nullptr, nullptr, true, "");
    ASSERT_NE(kernel.get_profile(), nullptr);
    const std::vector<Rgba> colours = frame_colours();
    const std::vector<Rgba> out = run(kernel, colours, two_textures_form);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(out[i][0], 1.0f - colours[i][0], 1e-3f);
      EXPECT_NEAR(out[i][1], colours[i][1], 5e-4f);
      EXPECT_NEAR(out[i][2], colours[i][2], 5e-4f);
      EXPECT_EQ(out[i][3], colours[i][3]);
    }
  }
}

// The camera profile road: the state's camera reference through the camera cache.
TEST_F(ProfileKernelTest, ACameraProfileAppliesItsLut) {
  write_camera(storage() + "/LUTs/camera/7.clut", test::make_hald_png(16, [](float r, float g, float b) {
                 return std::array<float, 3>{b, r, g};
               }));
  State state;
  state.input.camera.profile = reference("/LUTs/camera/7.clut");
  CameraProfileKernel kernel(queue(), state, nullptr, nullptr, true, "");
  const std::vector<Rgba> colours = frame_colours();
  const std::vector<Rgba> out = run(kernel, colours);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    EXPECT_NEAR(out[i][0], colours[i][2], 5e-4f);
    EXPECT_NEAR(out[i][1], colours[i][0], 5e-4f);
    EXPECT_NEAR(out[i][2], colours[i][1], 5e-4f);
  }
}

// Without a profile, or with a film profile short of its three LUTs, both process forms copy the
// source unchanged with the pass function; a film profile with two LUTs binds just those two and
// their pair.
TEST_F(ProfileKernelTest, KernelsWithoutAProfilePassTheFrameThrough) {
  write_film(storage() + "/LUTs/film/two.mlut", {test::make_hald_png(16, test::red_inverted), test::make_lut_png(16)});
  State two_luts;
  two_luts.film.profile = reference("/LUTs/film/two.mlut");
  State nothing;
  nothing.film.profile = reference("/LUTs/film/missing.mlut");
  nothing.input.camera.profile = reference("/LUTs/camera/missing.clut");
  const std::vector<Rgba> colours = frame_colours();
  for (const bool two_textures_form : {false, true}) {
    std::vector<std::unique_ptr<Kernel>> kernels;
    kernels.push_back(std::make_unique<FilmProfileKernel>(queue(), two_luts, nullptr, nullptr, true, ""));
    kernels.push_back(std::make_unique<FilmProfileKernel>(queue(), nothing, nullptr, nullptr, true, ""));
    kernels.push_back(std::make_unique<FilmPrintProfileKernel>(queue(), nothing, nullptr, nullptr, true, ""));
    kernels.push_back(std::make_unique<CameraProfileKernel>(queue(), nothing, nullptr, nullptr, true, ""));
    for (const auto& kernel : kernels) {
      mtl::ScopedDispatchTrace trace;
      EXPECT_EQ(run(*kernel, colours, two_textures_form), colours);
      const auto records = trace.records(queue());
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].function, "kernel_morvalen_pass");
    }
  }
  FilmProfileKernel kernel(queue(), two_luts, nullptr, nullptr, true, "");
  kernel.set_source(desc(2, 2).make(queue()));
  kernel.set_destination(desc(2, 2).make(queue()));
  mtl::ScopedDispatchTrace trace;
  kernel.Kernel::process();  // the function itself, as it would run without the profile check
  const auto records = trace.records(queue());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].texture(film_arg::lut_nominal), nullptr);
  EXPECT_NE(records[0].texture(film_arg::lut_pulled), nullptr);
  EXPECT_EQ(records[0].texture(film_arg::lut_pushed), nullptr);
  EXPECT_NE(records[0].texture(film_arg::pair_pulled), nullptr);
  EXPECT_EQ(records[0].texture(film_arg::pair_pushed), nullptr);
}

// The film kernels bind the stock record's settings; the print-stock kernel always binds its
// compression off. Two kernels of one file and space share one profile, and a camera file
// under two input spaces gives two.
TEST_F(ProfileKernelTest, BindingsAndSharedProfiles) {
  write_film(storage() + "/LUTs/film/s.mlut", stock(test::identity_rgb));
  State state;
  state.film.profile = reference("/LUTs/film/s.mlut");
  state.film.iso_index = 0.5f;
  state.film.opacity.value = 40;
  state.film.compression_enabled = true;
  state.film.compression_impact.value = 30;
  state.film.compensate_paper = true;
  state.print_options.print_media = state.film;
  FilmProfileKernel film(queue(), state, nullptr, nullptr, true, "");
  FilmPrintProfileKernel print(queue(), state, nullptr, nullptr, true, "");
  EXPECT_EQ(film.get_profile(), print.get_profile());
  mtl::ScopedDispatchTrace trace;
  run(film, frame_colours());
  run(print, frame_colours());
  const auto records = trace.records(queue());
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.function, film_arg::name);
    EXPECT_FLOAT_EQ(r.buffer(film_arg::opacity)->value<float>(), 0.4f);
    EXPECT_EQ(r.buffer(film_arg::iso_index)->value<float>(), 0.5f);
    EXPECT_NEAR(r.buffer(film_arg::iso_weight)->value<float>(), std::exp(-0.5f), 1e-7f);
    EXPECT_FLOAT_EQ(r.buffer(film_arg::compression_impact)->value<float>(), 0.3f);
    EXPECT_TRUE(r.buffer(film_arg::compensate_paper)->value<bool>());
    EXPECT_NE(r.texture(film_arg::lut_pushed), nullptr);
    EXPECT_NE(r.texture(film_arg::pair_pushed), nullptr);
  }
  EXPECT_TRUE(records[0].buffer(film_arg::compression)->value<bool>());
  EXPECT_FALSE(records[1].buffer(film_arg::compression)->value<bool>());
  EXPECT_EQ(FilmBaseProfileKernel::iso_weight(0.0f), 1.0f);

  write_camera(storage() + "/LUTs/camera/c.clut", test::make_lut_png(16));
  State camera_state;
  camera_state.input.camera.profile = reference("/LUTs/camera/c.clut");
  CameraProfileKernel a(queue(), camera_state, nullptr, nullptr, true, "");
  CameraProfileKernel b(queue(), camera_state, nullptr, nullptr, true, "");
  EXPECT_EQ(a.get_profile(), b.get_profile());
  camera_state.input.space.id = "rec_2020_g22";
  CameraProfileKernel c(queue(), camera_state, nullptr, nullptr, true, "");
  EXPECT_NE(c.get_profile(), a.get_profile());
  mtl::ScopedDispatchTrace camera_trace;
  run(a, frame_colours());
  EXPECT_EQ(camera_trace.records(queue()).at(0).texture(camera_arg::lut)->object,
            a.get_profile()->get()->get_texture()->get_memory());

  FilmNormalizeKernel normalize(queue(), nullptr, nullptr, false, true, "");
  mtl::ScopedDispatchTrace normalize_trace;
  run(normalize, frame_colours());
  EXPECT_FALSE(normalize_trace.records(queue()).at(0).buffer(shaders::abi::clut_normalize::option)->value<bool>());
}

// The stock's maths on LUTs that scale the colour (nominal ×0.5, pulled ×0.25, pushed ×0.75):
// the ISO index blends towards the pulled or pushed stock by its weight, paper compensation
// divides by the stock's white, compression rolls the highlights above 0.8 off towards 1 by its
// impact, opacity mixes with the source.
TEST_F(ProfileKernelTest, TheStockSettingsShapeTheResult) {
  write_film(storage() + "/LUTs/film/m.mlut",
             {test::make_hald_png(16, test::scaled(0.5f)), test::make_hald_png(16, test::scaled(0.25f)),
              test::make_hald_png(16, test::scaled(0.75f))});
  const float c = 0.9f;
  const float rolled = 0.8f + 0.2f * (1.0f - std::exp(-0.5f));  // 0.9 past the knee
  const float w = std::exp(-0.5f);                              // ISO index ±0.5
  const struct {
    const char* what;
    float iso, opacity;
    bool paper, compression;
    float impact;
    float expected;
  } cases[] = {
      {"nominal", 0.0f, 100, false, false, 0, 0.5f * c},
      {"pulled", -0.5f, 100, false, false, 0, w * 0.5f * c + (1 - w) * 0.25f * c},
      {"pushed", 0.5f, 100, false, false, 0, w * 0.5f * c + (1 - w) * 0.75f * c},
      {"paper compensated", 0.0f, 100, true, false, 0, c},
      {"compressed", 0.0f, 100, true, true, 50, 0.5f * c + 0.5f * rolled},
      {"compression below the knee", 0.0f, 100, false, true, 100, 0.5f * c},
      {"compression off ignores impact", 0.0f, 100, false, false, 50, 0.5f * c},
      {"half opacity", 0.0f, 50, false, false, 0, 0.5f * (c + 0.5f * c)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    State state;
    state.film.profile = reference("/LUTs/film/m.mlut");
    state.film.iso_index = k.iso;
    state.film.opacity.value = k.opacity;
    state.film.compensate_paper = k.paper;
    state.film.compression_enabled = k.compression;
    state.film.compression_impact.value = k.impact;
    FilmProfileKernel kernel(queue(), state, nullptr, nullptr, true, "");
    // Eleven texels of the colour, each with an alpha of its own: five pairs, whose values past the
    // knee are rolled off packed together, and one alone. The pairs agree bit for bit.
    std::vector<Rgba> row;
    for (int i = 0; i < 11; ++i) row.push_back({c, c, c, static_cast<float>(i) / 16.0f});
    const std::vector<Rgba> out = run(kernel, row);
    for (std::size_t i = 0; i < row.size(); ++i) {
      SCOPED_TRACE(i);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[i][ch], k.expected, 1e-3f);
      EXPECT_EQ(out[i][3], row[i][3]);
      if (i < 10) {
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[i][ch], out[0][ch]);
      }
    }
  }
}

// Normalisation leaves values up to the knee alone and rolls the rest off below 1, per channel
// or, with the option, keeping the channels' ratios.
TEST_F(ProfileKernelTest, NormalisationRollsHighlightsIntoTheLutDomain) {
  const std::vector<Rgba> colours = {{0.1f, 0.5f, 0.8f, 1}, {0.9f, 1.5f, 2.0f, 1}, {-0.5f, 1.0f, 4.0f, 0.3f}};
  FilmNormalizeKernel per_channel(queue(), nullptr, nullptr, false, true, "");
  const auto out = run(per_channel, colours);
  EXPECT_EQ(out[0], colours[0]);
  EXPECT_EQ(out[2][0], -0.5f);
  EXPECT_EQ(out[2][3], 0.3f);
  EXPECT_GT(out[1][0], 0.8f);
  EXPECT_LT(out[1][0], out[1][1]);
  EXPECT_LT(out[1][1], out[1][2]);
  EXPECT_LT(out[1][2], 1.0f);
  FilmNormalizeKernel ratios(queue(), nullptr, nullptr, true, true, "");
  const auto kept = run(ratios, colours);
  EXPECT_EQ(kept[0], colours[0]);
  EXPECT_LT(kept[1][2], 1.0f);
  EXPECT_NEAR(kept[1][0] / kept[1][2], 0.9f / 2.0f, 1e-6f);
  EXPECT_NEAR(kept[2][1] / kept[2][2], 0.25f, 1e-6f);
}

}  // namespace
}  // namespace morvalen

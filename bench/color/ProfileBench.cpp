// The profiles on the render road:
// - BM_FilmProfileLookUp: get_lut of a film profile with three 64-point LUTs, cold (container
//   read, deciphered, its images decoded and converted, cache files written), warm from the
//   container's cache files (the profile table emptied), and from the profile table. Counter
//   x_pass over the pass kernel on a 1080p RGBA16F frame in the same iteration.
// - BM_ProfileKernel: each profile kernel at 1080p RGBA16F against the pass kernel (x_pass)
//   and the all-core copy of the frame (x_all_core_copy, target: within 5).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "color/profile/ProfileCache.h"
#include "color/profile/ProfileKernels.h"
#include "color/profile/ProfileLibrary.h"
#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "support/GpuFrames.h"
#include "support/LutContainerWriter.h"
#include "support/TempDir.h"

namespace morvalen {
namespace {

namespace fs = std::filesystem;
using bench::BenchQueue;

constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;

// A library folder with a film stock of three 64-point LUTs and a camera profile.
struct Library {
  Library() {
    fs::create_directories(storage() + "/LUTs/film/cache");
    fs::create_directories(storage() + "/LUTs/camera/cache");
    const auto warm = [](float r, float g, float b) { return std::array<float, 3>{r, 0.9f * g + 0.05f, b * b}; };
    test::LutContainerWriter film(test::LutContainerWriter::Kind::film, Defaults::key);
    film.attribute("nsid", "bench").payload(test::make_hald_png(64, warm)).payload(test::make_lut_png(64));
    film.payload(test::make_lut_png(64)).write(film_path());
    test::LutContainerWriter camera(test::LutContainerWriter::Kind::camera, Defaults::key);
    camera.attribute("nsid", "bench").payload(test::make_hald_png(64, warm)).write(storage() + "/LUTs/camera/1.clut");
    SimpleSingleton<profile_library>::Instance().set_folders(
        {storage(), storage() + "/LUTs/camera/cache", cache_dir(), storage() + "/LUTs/print/cache"});
  }
  ~Library() { SimpleSingleton<profile_library>::Instance().clear(); }

  std::string storage() const { return dir / "library"; }
  std::string film_path() const { return storage() + "/LUTs/film/1.mlut"; }
  std::string cache_dir() const { return storage() + "/LUTs/film/cache"; }
  void clear_cache_files() const {
    for (const auto& entry : fs::directory_iterator(cache_dir())) fs::remove(entry.path());
  }

  test::TempDir dir;
};

enum class LookUp { cold, warm, table };

void BM_FilmProfileLookUp(benchmark::State& state, LookUp kind) {
  const BenchQueue queue;
  const Library library;
  auto& cache = SimpleSingleton<film_profile_cache>::Instance();
  const auto source = bench::detailed_frame(queue.get(), width, height);
  const auto destination = bench::blank_frame(queue.get(), width, height);
  Kernel pass(queue.get(), "kernel_morvalen_pass", source, destination, true, "");
  const auto look_up = [&] {
    return cache.get_lut(queue.get(), library.film_path(), library.cache_dir(), Defaults::key, _MVLN_StreamSpace_(),
                         MVLN_TransformDirection_Profile);
  };
  cache.invalidate();
  look_up();  // pages, pipelines and the cache files
  // Emptying the table and deleting the cache files is set-up, outside every timed run.
  const auto prepare = [&] {
    if (kind != LookUp::table) cache.invalidate();
    if (kind == LookUp::cold) library.clear_cache_files();
  };
  const bench::Baseline baselines[] = {{"x_pass", [&] { pass.process(); }}};
  bench::measure(
      state, [&] { benchmark::DoNotOptimize(look_up()); }, baselines, prepare);
  cache.invalidate();
}

template <typename ProfileKernel>
void BM_ProfileKernel(benchmark::State& state) {
  const BenchQueue queue;
  const Library library;
  const auto source = bench::detailed_frame(queue.get(), width, height);
  const auto destination = bench::blank_frame(queue.get(), width, height);
  State render_state;
  states::CLutFile film;
  film.local_path = "/LUTs/film/1.mlut";
  render_state.film.profile = film;
  render_state.print_options.print_media.profile = film;
  render_state.film.iso_index = 0.25f;
  render_state.input.camera.profile.local_path = "/LUTs/camera/1.clut";
  Kernel pass(queue.get(), "kernel_morvalen_pass", source, destination, true, "");
  ProfileKernel kernel(queue.get(), render_state, source, destination, true, "");
  bench::measure_against_pass(state, pass, kernel);
  SimpleSingleton<film_profile_cache>::Instance().invalidate();
  SimpleSingleton<camera_profile_cache>::Instance().invalidate();
}

BENCHMARK_CAPTURE(BM_FilmProfileLookUp, cold, LookUp::cold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilmProfileLookUp, warm_from_cache_files, LookUp::warm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilmProfileLookUp, from_table, LookUp::table)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfileKernel<CameraProfileKernel>)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileKernel<FilmProfileKernel>)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileKernel<FilmPrintProfileKernel>)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen

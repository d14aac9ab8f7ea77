// The command-line host. Until the film-look chain exists it runs what the engine has: it lays
// the default film damage (dust, hairs, scratches) over a frame on the CPU stand-in of the GPU
// and writes the result as a PNG.
//
//   morvalen-host [--input IMAGE] [--output FILE.png]
//
// IMAGE is a PNG, JPEG, TIFF or OpenEXR file of at most 16384 pixels a side. Without --input it
// uses a built-in 1920x1080 test frame; the output defaults to "morvalen-frame.png" in the
// working folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/SimpleSingleton.h"
#include "common/StringHash.h"
#include "damage/FilmDamage.h"
#include "damage/PatchKernel.h"
#include "damage/PatchRepo.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureInput.h"
#include "host/ImageFiles.h"
#include "host/TestFrame.h"

namespace {

using namespace morvalen;

struct Options {
  std::string input;
  std::string output = "morvalen-frame.png";
};

constexpr const char* usage = "usage: morvalen-host [--input IMAGE] [--output FILE.png]\n";

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if ((flag == "--input" || flag == "--output") && i + 1 < argc) {
      (flag == "--input" ? options.input : options.output) = argv[++i];
    } else if (flag == "--help" || flag == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "morvalen-host: unknown or incomplete argument \"%s\"\n%s", flag.c_str(), usage);
      return false;
    }
  }
  return true;
}

expected<std::shared_ptr<TextureHolder>> load_source(const void* queue, const std::string& input) {
  TextureInput loader(queue, TextureDesc::rgba32float);
  Error error;
  if (input.empty()) {
    constexpr std::size_t width = 1920, height = 1080;
    error = loader.load_from_data(host::make_test_frame(width, height), width, height);
  } else {
    auto bytes = host::read_file(input);
    if (!bytes) return unexpected_error(bytes.error());
    error = loader.load_from_image(*bytes);
  }
  if (error) return unexpected_error(error);
  return loader.get_texture();
}

// Lays every damage kind of the default record over `source`, into a new texture.
std::shared_ptr<TextureHolder> lay_film_damage(const void* queue, const std::shared_ptr<TextureHolder>& source) {
  TextureDesc desc = source->get_desc();
  desc.label = "film damage";
  const auto destination = desc.make(queue);
  const states::FilmDamage damage;
  auto current = source;
  for (const auto& type : damage.get_damage_types()) {
    const auto bundle = SimpleSingleton<patch_repo>::Instance().get_patch_bundle(string_hash(type.id));
    PatchKernel(queue, type, bundle, current, destination, true).process();
    std::printf("  %s\n", type.name.c_str());
    current = destination;
  }
  return destination;
}

int run(const Options& options) {
  auto lease = SimpleSingleton<gpu_device_cache>::Instance().borrow_default_command_queue();
  if (!lease) {
    std::fputs("morvalen-host: no command queue is free\n", stderr);
    return 1;
  }
  const auto source = load_source(lease.get(), options.input);
  if (!source) {
    std::fprintf(stderr, "morvalen-host: %s\n", source.error().message().c_str());
    return 1;
  }
  const auto& frame = *source;
  std::printf("frame %zux%zu from %s\nfilm damage:\n", frame->get_width(), frame->get_height(),
              options.input.empty() ? "the built-in test frame" : options.input.c_str());
  const auto result = lay_film_damage(lease.get(), frame);

  std::vector<float> texels;
  Error error = result->get_contents(texels);
  if (!error) error = host::write_png(options.output, texels, result->get_width(), result->get_height());
  if (error) {
    std::fprintf(stderr, "morvalen-host: %s\n", error.message().c_str());
    return 1;
  }
  std::printf("wrote %s\n", options.output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) return 2;
  try {
    return run(options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "morvalen-host: %s\n", failure.what());
    return 1;
  }
}

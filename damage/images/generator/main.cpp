// morvalen_patchgen: draws the embedded dust, hair and scratch images and writes the files that
// embed them (see EmbedWriter.h). Every image is drawn from a random stream seeded by its own
// name, so each run gives the same bytes.
//
//   morvalen_patchgen OUTPUT_DIR [--png DIR]
//
// --png also writes every image as its own file, for looking at them.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "damage/images/generator/EmbedWriter.h"
#include "damage/images/generator/Painters.h"
#include "damage/images/generator/PatchCatalogue.h"
#include "damage/images/generator/PngEncoder.h"

namespace {

using namespace morvalen::patchgen;

constexpr std::string_view kSoftware = "morvalen patchgen";

GreyCanvas paint(DamageKind kind, const PatchItem& item, Random& random) {
  switch (kind) {
    case DamageKind::dust:
      return paint_dust(item.width, random);
    case DamageKind::hair:
      return paint_hair(item.width, random);
    case DamageKind::scratch:
      return paint_scratch(item.width, item.height, random);
  }
  return GreyCanvas(item.width, item.height, 1.0);
}

std::vector<std::uint8_t> draw(DamageKind kind, const PatchItem& item) {
  Random random = Random::for_name(item.name);
  const GreyCanvas canvas = paint(kind, item, random);
  // The brightest pixel of every image lies between 209 and 255.
  const auto rgb = canvas.to_rgb8(random.uniform(0.82, 1.0));
  return encode_png_rgb(item.width, item.height, rgb, kSoftware);
}

int usage() {
  std::cerr << "usage: morvalen_patchgen OUTPUT_DIR [--png DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return usage();
  const std::filesystem::path output = argv[1];
  std::filesystem::path png_dir;
  if (argc == 4) {
    if (std::string_view(argv[2]) != "--png") return usage();
    png_dir = argv[3];
  }
  try {
    std::filesystem::create_directories(output);
    if (!png_dir.empty()) std::filesystem::create_directories(png_dir);
    for (const PatchSet& set : patch_sets()) {
      std::vector<EncodedItem> encoded;
      for (const PatchItem& item : table_items(set)) {
        encoded.push_back({item.name, draw(set.kind, item)});
        if (!png_dir.empty()) {
          const auto& png = encoded.back().png;
          write_file(png_dir / (item.name + ".png"),
                     std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        }
      }
      write_embedding(output, set.table, encoded);
    }
  } catch (const std::exception& e) {
    std::cerr << "morvalen_patchgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

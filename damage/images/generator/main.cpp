// morvalen_patchgen: draws the embedded dust, hair and scratch images and writes the files that
// embed them (see EmbedWriter.h). Every image is drawn from a random stream seeded by its own
// name, so each run gives the same bytes.
//
//   morvalen_patchgen OUTPUT_DIR [--png DIR]
//
// --png also writes every image as its own file, for looking at them.

#include <string>
#include <string_view>
#include <vector>

#include "damage/images/generator/Painters.h"
#include "damage/images/generator/PatchCatalogue.h"
#include "tools/imagegen/EmbedWriter.h"
#include "tools/imagegen/GeneratorMain.h"
#include "tools/imagegen/PngEncoder.h"

namespace {

using namespace morvalen::patchgen;
using namespace morvalen::imagegen;

constexpr std::string_view kSoftware = "morvalen patchgen";
constexpr EmbeddingStyle kEmbedding{"morvalen_patchgen", "MORVALEN_PATCH_ITEM"};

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
  return encode_png({item.width, item.height, 3, rgb}, kSoftware);
}

}  // namespace

int main(int argc, char** argv) {
  return run_generator("morvalen_patchgen", argc, argv, [](const GeneratorPaths& paths) {
    for (const PatchSet& set : patch_sets()) {
      std::vector<EncodedItem> encoded;
      for (const PatchItem& item : table_items(set)) {
        encoded.push_back({item.name, draw(set.kind, item)});
        paths.write_loose(item.name, encoded.back().png);
      }
      write_embedding(paths.output, set.table, encoded, kEmbedding);
    }
  });
}

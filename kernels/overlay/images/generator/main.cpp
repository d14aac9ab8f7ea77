// morvalen_legendgen: draws the false-colour legend images (the gradient bar and the scale
// panel, see Legend.h) and writes the files that embed them (tools/imagegen/EmbedWriter.h).
// Each image is embedded under the names of its three size classes, which share its bytes.
//
//   morvalen_legendgen OUTPUT_DIR [--png DIR]
//
// --png also writes each image as its own file, for looking at it.

#include <string>
#include <string_view>
#include <vector>

#include "kernels/overlay/images/generator/Legend.h"
#include "tools/imagegen/EmbedWriter.h"
#include "tools/imagegen/GeneratorMain.h"
#include "tools/imagegen/PngEncoder.h"

namespace {

using namespace morvalen::legendgen;
using namespace morvalen::imagegen;

constexpr std::string_view kSoftware = "morvalen legendgen";
constexpr EmbeddingStyle kEmbedding{"morvalen_legendgen", "MORVALEN_OVERLAY_IMAGE"};

void write_table(const GeneratorPaths& paths, const std::string& table, const RgbaCanvas& canvas) {
  const auto png = encode_png({canvas.width(), canvas.height(), 4, canvas.bytes()}, kSoftware);
  std::vector<EncodedItem> items;
  for (const char* size_class : {"1K", "4K", "8K"}) items.push_back({"morvalen_" + table + "_" + size_class, png});
  write_embedding(paths.output, table, items, kEmbedding);
  paths.write_loose(table, png);
}

}  // namespace

int main(int argc, char** argv) {
  return run_generator("morvalen_legendgen", argc, argv, [](const GeneratorPaths& paths) {
    write_table(paths, "falsecolor_gradient", draw_gradient());
    write_table(paths, "falsecolor_scale", draw_scale());
  });
}

// Writes the seed corpora of the harnesses: valid documents, containers made by the tests'
// container writer with their caches, small images and databases. Run once from the fuzzing
// build (`build-address/fuzz/fuzz_seed_writer fuzz/corpus`); the corpora are kept in the repository.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "fxplug/sdk/Data.h"
#include "lutfiles/CameraLutXmp.h"
#include "lutfiles/MLutXmp.h"
#include "src/camera/ProfileStorage.h"
#include "src/film/ProfileStorage.h"
#include "support/LutContainerWriter.h"
#include "support/LutContainers.h"
#include "support/LutFile.h"
#include "support/ProfileLibrary.h"
#include "support/RandomState.h"
#include "support/StateDocuments.h"
#include "support/TempDir.h"
#include "support/hostile/HostileImages.h"

namespace {

namespace fs = std::filesystem;
using namespace morvalen;
using test::LutContainerWriter;

// Root of the corpora, set by main before any seed function runs.
fs::path corpus;

// Each seed lands in corpus/harness/seed-name, and the harness folder is created on demand.
// write_file truncates any earlier seed of that name and aborts the program if the write fails.
void seed(const std::string& harness, const std::string& name, std::string_view bytes) {
  fs::create_directories(corpus / harness);
  fuzz::write_file(corpus / harness / ("seed-" + name), bytes);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Special floats and arbitrary bytes are turned off and two damage entries are asked for. A fixed
// seed value gives the same state on every run, and the input space id is then overwritten with a
// fixed text.
State random_state(std::uint64_t seed_value) {
  test::RandomState random(seed_value);
  State state = random.make({.special_floats = false, .any_bytes = false, .damage_entries = 2});
  state.input.space.id = "rec_2020_g22";
  return state;
}

// Two states, the default and random_state(7). Each is written both as the plug-in's blob and as
// the test helper's state document. Non-default ones are parsed and dumped with ordered_json,
// which drops whitespace but keeps the key order as written.
void state_documents() {
  for (const auto& [name, state] : {std::pair{std::string("default"), State()}, {"random", random_state(7)}}) {
    fxplug::PluginState plugin;
    // Assigning through the State base gives the plug-in state the chosen settings.
    static_cast<State&>(plugin) = state;
    fxplug::sdk::DataRef blob;
    plugin.write_to_buffer(blob);
    // The default documents as they are written, the others in their compact form.
    const bool pretty = name == "default";
    const auto form = [pretty](std::string_view text) {
      return pretty ? std::string(text) : nlohmann::ordered_json::parse(text).dump();
    };
    seed("plugin_state", name + ".json", form(blob->view()));
    seed("preset_file", name + ".json", form(test::write_state_document(state)));
  }
}

void cube_files() {
  // Size 2 means 2 × 2 × 2 = 8 table rows.
  seed("cube_file", "identity2.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  // The same 8-row table with a title, a comment, a lower-case keyword, domain lines, CRLF line
  // ends, an exponent and no final line feed.
  seed("cube_file", "spelled.cube",
       "TITLE \"look\"\r\n# comment\r\nlut_3d_size 2\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\n"
       "0 0 0\r\n1e-1 0 0\r\n0 1 0\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1");
  // A one-dimensional table, kept as the seed named refused.
  seed("cube_file", "refused1d.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
}

// Stores the writer's packet as a packet seed. It then opens that packet from a temporary folder
// with caching on, and joins the cache's .meta file and each LUT file with the separator
// split_parts splits at, matching what open_cache_folder expects. A failed open throws.
template <class Container>
void container_seeds(const std::string& kind, const LutContainerWriter& writer, const std::string& name) {
  const std::string packet = writer.packet();
  seed(kind + "_packet", name + ".xmp", packet);
  // The cache the reader leaves, as the cache harness takes it: ".meta", then each LUT file.
  test::TempDir dir;
  const std::string path = dir / ("profile." + kind);
  fuzz::write_file(path, packet);
  fs::create_directory(dir / "cache");
  const auto opened = Container::Open(path, fuzz::profile_key(), dir / "cache", true);
  if (!opened) throw std::runtime_error(opened.error().message());
  std::string cache = fuzz::read_file(opened->get_cache_meta_path());
  // read_file of an absent file gives an empty string, so such LUTs are skipped. A container with
  // fewer LUTs than max_luts then yields fewer parts, which split_parts pads with empty ones.
  for (std::size_t index = 0; index < fuzz::ContainerKind<Container>::max_luts; ++index) {
    const std::string lut = fuzz::read_file(fuzz::ContainerKind<Container>::lut_path(opened->get_cache_path(), index));
    if (!lut.empty()) cache += "\n--8<--\n" + lut;
  }
  seed(kind + "_cache", name, cache);
}

// A film container with two LUT images and one with attributes only (packet seed, no cache), then
// a camera container with one LUT.
void containers() {
  const test::Bytes key = fuzz::profile_key();
  LutContainerWriter film(LutContainerWriter::Kind::film, key);
  film.attribute("nsid", "stock").attribute("nscaption", "Stock 250D").attribute("nsISOIndex", "250");
  film.attribute("nsisPrinted", "True").attribute("datetime", "2023-12-31T23:59:59+0000");
  film.payload(test::make_lut_png(4)).payload(test::make_lut_png(4));
  container_seeds<MLutXmp>("mlut", film, "two-luts");
  LutContainerWriter attributes_only(LutContainerWriter::Kind::film, key);
  attributes_only.attribute("nscaption", "no LUT");
  seed("mlut_packet", "attributes-only.xmp", attributes_only.packet());

  LutContainerWriter camera(LutContainerWriter::Kind::camera, key);
  camera.attribute("nsvendor", "arri").attribute("nsmodel", "alexa").attribute("nsformat", "open-gate");
  camera.attribute("nsorder", "2").payload(test::make_lut_png(4));
  container_seeds<CameraLutXmp>("clut", camera, "one-lut");
}

// Small encoded images of several depths and channel counts. Each seed starts with a format byte,
// which the harness reduces modulo 4.
void images() {
  const auto encoded = [](const cv::Mat& mat, const std::string& extension, const std::vector<int>& parameters = {}) {
    std::vector<std::uint8_t> bytes;
    cv::imencode(extension, mat, bytes, parameters);
    return bytes;
  };
  // The first byte picks the texture format (see the harness): 3 is rgba32float.
  const auto image_seed = [&](const std::string& name, char format, const std::vector<std::uint8_t>& bytes) {
    seed("texture_input", name, std::string(1, format) + text_of(bytes));
  };
  cv::Mat grey(3, 5, CV_8UC1);
  cv::randu(grey, 0, 255);
  cv::Mat rgba16(4, 2, CV_16UC4);
  cv::randu(rgba16, 0, 65535);
  cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(10, 200, 30));
  image_seed("grey8.png", 3, encoded(grey, ".png"));
  image_seed("rgba16.png", 0, encoded(rgba16, ".png"));
  image_seed("bgr8.bmp", 1, encoded(bgr, ".bmp"));
  image_seed("bgr8.jpg", 2, encoded(bgr, ".jpg"));
  cv::Mat floats(2, 3, CV_32FC3);
  cv::randu(floats, -0.5, 4.0);
  cv::Mat bgra(3, 2, CV_32FC4);
  cv::randu(bgra, 0.0, 1.0);
  image_seed("bgr-float.exr", 3, encoded(floats, ".exr"));
  image_seed("grey-float.exr", 1, encoded(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.18)), ".exr"));
  // The IMWRITE_EXR_TYPE_HALF parameter stores this one with half floats rather than full floats.
  image_seed("bgra-half.exr", 2, encoded(bgra, ".exr", {cv::IMWRITE_EXR_TYPE, cv::IMWRITE_EXR_TYPE_HALF}));
  // The hand-built files that decoders once filled, misread or over-allocated on.
  for (const test::HostileImage& image : test::hostile_images()) image_seed("hostile-" + image.name, 3, image.bytes);
}

// The test helper writes the databases into a temporary folder. Each one is then switched to a
// rollback journal and rebuilt by VACUUM, which is what makes the 512-byte page size take effect
// in an existing file.
void databases() {
  test::TempDir dir;
  fuzz::write_profile_databases(dir.path());
  // The smallest pages keep the seeds small.
  for (const auto& [name, file] :
       {std::pair{"film.db", "film_profiles_1_3.db"}, {"camera.db", "camera_profile_1_3.db"}}) {
    SQLite::Database database(dir / file, SQLite::OPEN_READWRITE);
    database.exec("PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM;");
  }
  seed("profile_database", "film.db", fuzz::read_file(dir / "film_profiles_1_3.db"));
  seed("profile_database", "camera.db", fuzz::read_file(dir / "camera_profile_1_3.db"));
}

// Three msgpack seeds: a nested object with a mixed array holding a null, a top-level array, and a
// binary value.
void preference_files() {
  const auto msgpack = [](const nlohmann::json& value) { return text_of(nlohmann::json::to_msgpack(value)); };
  seed("preference_file", "object.msgpack",
       msgpack({{"film", {{"id", "kodak"}, {"iso", 250}}}, {"recent", {1, 2.5, true, nullptr}}}));
  seed("preference_file", "array.msgpack", msgpack({"a", 1}));
  seed("preference_file", "binary.msgpack", msgpack({{"blob", nlohmann::json::binary({1, 2, 3})}}));
}

}  // namespace

// Takes exactly one argument, the corpus folder; anything else prints usage and returns 2. The
// seed writers run in order, and an exception from any of them is not caught.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seed_writer CORPUS_FOLDER\n";
    return 2;
  }
  corpus = argv[1];
  state_documents();
  cube_files();
  containers();
  images();
  databases();
  preference_files();
  return 0;
}

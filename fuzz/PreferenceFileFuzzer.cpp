// The user library's preference file read, then a value set and read back.
//   - A file that cannot be read fails both the read and the write, and stays as it was.
//   - A file of one object (or none at all) takes the new value and keeps every other member;
//     a file of any other value refuses it and stays as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/UserHolder.h"
#include "src/profile/MsgPack.h"
#include "support/Harness.h"
#include "support/TempHome.h"

namespace {

using nlohmann::json;
namespace fuzz = morvalen::fuzz;

constexpr const char* app_id = "com.example.morvalen.fuzz";
constexpr const char* set_key = "fuzz.set";

struct Library {
  Library() { std::filesystem::create_directories(home.data_home() + "/" + app_id); }

  morvalen::test::TempHome home;
  std::shared_ptr<morvalen::platform::UserHolder> user =
      std::make_shared<morvalen::platform::UserHolder>(app_id, "", 0);
};

// The file's value as the stored-record decoder gives it: null for an empty file, nothing when
// the bytes are not exactly one value or nest too deep.
std::optional<json> value_of(std::string_view bytes) {
  if (bytes.empty()) return json();
  try {
    return morvalen::profile::decode_msgpack(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Library library;
  const std::string path = library.user->get_preference_path();
  const std::string_view bytes = fuzz::text_of(data, size);
  fuzz::write_file(path, bytes);

  const std::optional<json> before = value_of(bytes);
  const auto read = library.user->get_defaults("film");
  fuzz::require(read.has_value() == before.has_value(), "the file reads exactly when it is one MessagePack value",
                read ? "" : read.error().message());

  const json value = {{"look", "fuzz"}, {"strength", 0.5}};
  const morvalen::Error written = library.user->set_defaults(value, set_key);
  const bool takes_members = before && (before->is_object() || before->is_null());
  if (!takes_members) {
    fuzz::require(static_cast<bool>(written), "a file that holds no object refuses a new member");
    fuzz::require(fuzz::read_file(path) == bytes, "a refused write leaves the file as it was");
    return 0;
  }
  fuzz::require(!written, "a file of one object takes a new member", written.message());
  json expected = before->is_null() ? json::object() : *before;
  expected[set_key] = value;
  const std::string after = fuzz::read_file(path);
  // Compared as MessagePack, where a not-a-number equals itself.
  const auto kept = value_of(after);
  fuzz::require(kept && json::to_msgpack(*kept) == json::to_msgpack(expected), "the write keeps every other member");
  return 0;
}

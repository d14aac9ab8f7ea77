#pragma once

// Writing and reading render-state documents in tests: the state under the root key "state", with
// the archive options of every stored document.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "state/StateStream.h"

namespace morvalen::test {

inline std::string write_state_document(const State& state) {
  std::ostringstream out;
  {
    cereal::JSONOutputArchive archive(out, states::json_archive_options());
    archive(cereal::make_nvp("state", state));
  }
  return out.str();
}

inline void read_state_document(const std::string& text, State& state) {
  states::JsonInputArchive archive(text);
  archive(cereal::make_nvp("state", state));
}

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace morvalen::test

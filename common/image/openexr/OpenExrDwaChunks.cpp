#include "common/image/openexr/OpenExrDwaChunks.h"

#include <OpenEXR/ImfHuf.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "common/image/base/ByteOrder.h"
#include "common/image/openexr/OpenExrInflate.h"

namespace morvalen::image_codecs::openexr {

namespace {

// Where a chunk lies, in the file's coordinates (inclusive).
struct ChunkRange {
  std::int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

Refusal unset_samples(const std::string& why) {
  return damaged(ImageFormat::openexr, "OpenEXR", "a DWA chunk " + why + ", which would leave samples unset");
}

// The counters at the start of every DWA chunk, in the order the chunk stores them (64-bit,
// little-endian).
enum Counter {
  version,
  unknown_uncompressed_size,
  unknown_compressed_size,
  ac_compressed_size,
  dc_compressed_size,
  rle_compressed_size,
  rle_uncompressed_size,
  rle_raw_size,
  ac_uncompressed_count,
  dc_uncompressed_count,
  ac_compression,
  counter_count
};
constexpr std::size_t counters_bytes = counter_count * sizeof(std::uint64_t);
constexpr std::uint64_t static_huffman = 0, deflate = 1;

using Scheme = DwaScheme;

// A channel rule: channels whose name ends in `suffix` (after its last dot) and whose samples are
// of `type` are stored by `scheme`, and are the red, green or blue (`colour` 0, 1, 2; -1 for none)
// of the colour set of the channels that share their name's prefix.
struct Rule {
  std::string suffix;
  Scheme scheme = Scheme::raw;
  exr_pixel_type_t type = EXR_PIXEL_HALF;
  int colour = -1;
  bool any_case = false;

  bool matches(std::string name_suffix, exr_pixel_type_t sample_type) const {
    if (sample_type != type) return false;
    if (any_case) {
      std::ranges::transform(name_suffix, name_suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    return name_suffix == suffix;
  }
};

// The rules OpenEXR writes into every chunk (those of them that match a channel).
std::vector<Rule> default_rules() {
  std::vector<Rule> rules;
  const auto add = [&](const char* suffix, Scheme scheme, int colour, std::initializer_list<exr_pixel_type_t> types) {
    for (const exr_pixel_type_t type : types) rules.push_back({suffix, scheme, type, colour, false});
  };
  add("R", Scheme::lossy, 0, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  add("G", Scheme::lossy, 1, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  add("B", Scheme::lossy, 2, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  for (const char* luma : {"Y", "BY", "RY"}) add(luma, Scheme::lossy, -1, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  add("A", Scheme::run_length, -1, {EXR_PIXEL_UINT, EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  return rules;
}

// The rules of chunks before version 2, which hold none of their own.
std::vector<Rule> legacy_rules() {
  std::vector<Rule> rules;
  const auto add = [&](const char* suffix, Scheme scheme, int colour, std::initializer_list<exr_pixel_type_t> types) {
    for (const exr_pixel_type_t type : types) rules.push_back({suffix, scheme, type, colour, true});
  };
  for (const char* red : {"r", "red"}) add(red, Scheme::lossy, 0, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  for (const char* green : {"g", "grn", "green"}) add(green, Scheme::lossy, 1, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  for (const char* blue : {"b", "blu", "blue"}) add(blue, Scheme::lossy, 2, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  for (const char* luma : {"y", "by", "ry"}) add(luma, Scheme::lossy, -1, {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  add("a", Scheme::run_length, -1, {EXR_PIXEL_UINT, EXR_PIXEL_HALF, EXR_PIXEL_FLOAT});
  return rules;
}

// The rules a chunk of version 2 holds after its counters: a 16-bit size (its own two bytes
// included) and rules of a null-terminated suffix, a byte of colour, scheme and case, and a byte
// of sample type. Nothing when they are malformed (which OpenEXR's reader either refuses or
// reads past).
std::optional<std::vector<Rule>> read_rules(std::span<const std::uint8_t> rules_bytes) {
  // The longest suffix OpenEXR's reader takes whole.
  constexpr std::size_t longest_suffix = 255;
  std::vector<Rule> rules;
  std::size_t at = 0;
  while (at < rules_bytes.size()) {
    const auto rest = rules_bytes.subspan(at);
    const auto end = std::ranges::find(rest, std::uint8_t{0});
    const auto length = static_cast<std::size_t>(end - rest.begin());
    if (end == rest.end() || length > longest_suffix || length + 3 > rest.size()) return std::nullopt;
    const auto packed = static_cast<std::int8_t>(rest[length + 1]);
    const auto type = static_cast<std::int8_t>(rest[length + 2]);
    const int colour = (packed >> 4) - 1, scheme = (packed >> 2) & 3;
    if (colour < -1 || colour >= 3 || scheme >= 3 || type < 0 || type > EXR_PIXEL_FLOAT) return std::nullopt;
    Rule rule;
    rule.suffix.assign(reinterpret_cast<const char*>(rest.data()), length);
    rule.scheme = scheme == 1 ? Scheme::lossy : scheme == 2 ? Scheme::run_length : Scheme::raw;
    rule.type = static_cast<exr_pixel_type_t>(type);
    rule.colour = colour;
    rule.any_case = (packed & 1) != 0;
    rules.push_back(std::move(rule));
    at += length + 3;
  }
  return rules;
}

// What a chunk's channels take, as its rules classify them.
struct Needs {
  std::uint64_t raw_bytes = 0, run_length_bytes = 0;
  // The 8×8 blocks of all lossy channels (one DC coefficient each, and a run of AC ones).
  std::uint64_t blocks = 0;
  // The lossy decoders that share the coefficients: one a colour set, one each other lossy channel.
  int decoders = 0;
};

// How `rules` classify the channels of `layout`: each channel's scheme, and the red, green and
// blue channels of each prefix that has them.
struct Classification {
  std::vector<Scheme> schemes;
  std::map<std::string, std::array<int, 3>> colour_sets;
};

Classification classify_channels(const Layout& layout, const std::vector<Rule>& rules) {
  const std::size_t count = layout.channels.size();
  Classification classification{std::vector<Scheme>(count, Scheme::raw), {}};
  for (std::size_t c = 0; c < count; ++c) {
    const std::string& name = layout.channels[c].name;
    const std::size_t dot = name.find_last_of('.');
    const std::string prefix = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string suffix = dot == std::string::npos ? name : name.substr(dot + 1);
    auto& set = classification.colour_sets.try_emplace(prefix, std::array<int, 3>{-1, -1, -1}).first->second;
    // Every rule that matches is applied in turn: the last one decides.
    for (const Rule& rule : rules) {
      if (!rule.matches(suffix, layout.channels[c].type)) continue;
      classification.schemes[c] = rule.scheme;
      if (rule.colour >= 0) set[static_cast<std::size_t>(rule.colour)] = static_cast<int>(c);
    }
  }
  return classification;
}

std::optional<Needs> classify(const Layout& layout, const ChunkRange& range, const Classification& classification,
                              std::string& why) {
  const std::size_t count = layout.channels.size();
  const std::vector<Scheme>& schemes = classification.schemes;
  const auto& colour_sets = classification.colour_sets;
  Needs needs;
  std::vector<bool> in_set(count, false);
  for (const auto& [prefix, set] : colour_sets) {
    if (std::ranges::any_of(set, [](int c) { return c < 0; })) continue;
    const ChannelLayout &r = layout.channels[static_cast<std::size_t>(set[0])],
                        &g = layout.channels[static_cast<std::size_t>(set[1])],
                        &b = layout.channels[static_cast<std::size_t>(set[2])];
    if (r.x_sampling != g.x_sampling || r.x_sampling != b.x_sampling || r.y_sampling != g.y_sampling ||
        r.y_sampling != b.y_sampling) {
      continue;
    }
    for (const int c : set) {
      if (schemes[static_cast<std::size_t>(c)] != Scheme::lossy) {
        why = "makes a colour set of channels it does not store lossily";
        return std::nullopt;
      }
      in_set[static_cast<std::size_t>(c)] = true;
    }
    ++needs.decoders;
  }
  for (std::size_t c = 0; c < count; ++c) {
    const ChannelLayout& channel = layout.channels[c];
    const auto width = static_cast<std::uint64_t>(samples_between(range.min_x, range.max_x, channel.x_sampling));
    const auto height = static_cast<std::uint64_t>(samples_between(range.min_y, range.max_y, channel.y_sampling));
    const std::uint64_t bytes = width * height * static_cast<std::uint64_t>(channel.bytes());
    switch (schemes[c]) {
      case Scheme::raw:
        needs.raw_bytes += bytes;
        break;
      case Scheme::run_length:
        needs.run_length_bytes += bytes;
        break;
      case Scheme::lossy:
        // The lossy decoder writes half floats: the upper bytes of 32-bit integers stay unset.
        if (channel.type == EXR_PIXEL_UINT) {
          why = "stores the 32-bit integer channel " + channel.name + " lossily";
          return std::nullopt;
        }
        needs.blocks += divided_up(width, 8) * divided_up(height, 8);
        if (!in_set[c]) ++needs.decoders;
        break;
    }
  }
  return needs;
}

// The AC coefficients, decompressed as OpenEXR's reader decompresses them; nothing when they are
// damaged or fewer than `count`.
std::optional<std::vector<std::uint16_t>> ac_coefficients(std::span<const std::uint8_t> compressed,
                                                          std::uint64_t compression, std::uint64_t count) {
  std::vector<std::uint16_t> values(count);
  if (compression == static_huffman) {
    try {
      Imf::hufUncompress(reinterpret_cast<const char*>(compressed.data()), static_cast<int>(compressed.size()),
                         values.data(), static_cast<int>(count));
    } catch (const std::bad_alloc&) {
      throw;  // the machine's shortage, not damage
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return values;
  }
  uLongf length = static_cast<uLongf>(count * sizeof(std::uint16_t));
  if (uncompress(reinterpret_cast<Bytef*>(values.data()), &length, compressed.data(), compressed.size()) != Z_OK ||
      length != count * sizeof(std::uint16_t)) {
    return std::nullopt;
  }
  return values;
}

// Whether the AC coefficients hold a run for each of `blocks` blocks: each block's run ends at
// its 63rd coefficient or at an end-of-block code, runs of zeros counted.
bool coefficients_cover(const std::vector<std::uint16_t>& values, std::uint64_t blocks) {
  constexpr std::uint16_t end_of_block = 0xff00;
  std::size_t at = 0;
  for (std::uint64_t block = 0; block < blocks; ++block) {
    for (int coefficient = 1; coefficient < 64;) {
      if (at == values.size()) return false;
      const std::uint16_t value = values[at++];
      if (value == end_of_block) {
        coefficient = 64;
      } else if (value >> 8 == 0xff) {
        coefficient += value & 0xff;
      } else {
        ++coefficient;
      }
    }
  }
  return true;
}

std::optional<Refusal> check_dwa_chunk(const Layout& layout, const ChunkRange& range,
                                       std::span<const std::uint8_t> packed) {
  if (packed.size() < counters_bytes) return unset_samples("is too short for its counters");
  std::array<std::uint64_t, counter_count> counters{};
  for (std::size_t i = 0; i < counter_count; ++i)
    counters[i] = load_little_endian<std::uint64_t>(packed.data() + i * 8);
  if (counters[version] > 2) return unset_samples("is of an unknown version");
  // Every size is at most the chunk's, so that their sum cannot overflow.
  std::uint64_t data_bytes = 0;
  for (const Counter size : {unknown_compressed_size, ac_compressed_size, dc_compressed_size, rle_compressed_size}) {
    if (counters[size] > packed.size()) return unset_samples("declares more data than it holds");
    data_bytes += counters[size];
  }
  std::size_t data_at = counters_bytes;
  std::vector<Rule> rules = legacy_rules();
  if (counters[version] == 2) {
    if (packed.size() < counters_bytes + 2) return unset_samples("is too short for its channel rules");
    const auto rules_size = static_cast<std::size_t>(load_little_endian<std::uint16_t>(packed.data() + counters_bytes));
    if (rules_size < 2 || counters_bytes + rules_size > packed.size())
      return unset_samples("has damaged channel rules");
    auto read = read_rules(packed.subspan(counters_bytes + 2, rules_size - 2));
    if (!read) return unset_samples("has damaged channel rules");
    rules = std::move(*read);
    data_at += rules_size;
  }
  if (data_at + data_bytes > packed.size()) return unset_samples("declares more data than it holds");

  // The reader sizes its buffers by the channels' schemes, which the working memory declared
  // counts for OpenEXR's rules and the earlier ones, not for rules of the chunk's own.
  const Classification classification = classify_channels(layout, rules);
  if (counters[version] == 2 && classification.schemes != dwa_schemes(layout, false)) {
    return unset_samples("classifies its channels by rules of its own");
  }
  std::string why;
  const auto needs = classify(layout, range, classification, why);
  if (!needs) return unset_samples(why);
  if (counters[unknown_uncompressed_size] != needs->raw_bytes) {
    return unset_samples("declares " + std::to_string(counters[unknown_uncompressed_size]) +
                         " bytes of raw channel data where its lines take " + std::to_string(needs->raw_bytes));
  }
  if (needs->raw_bytes > 0) {
    const auto raw = packed.subspan(data_at, static_cast<std::size_t>(counters[unknown_compressed_size]));
    if (raw.empty() || inflated_size(raw, needs->raw_bytes) != needs->raw_bytes) {
      return unset_samples("holds raw channel data that does not inflate to the " + std::to_string(needs->raw_bytes) +
                           " bytes its lines take");
    }
  }
  if (counters[rle_raw_size] != needs->run_length_bytes) {
    return unset_samples("declares " + std::to_string(counters[rle_raw_size]) +
                         " bytes of run-length coded channel data where its lines take " +
                         std::to_string(needs->run_length_bytes));
  }
  if (counters[dc_uncompressed_count] != needs->blocks || (needs->blocks > 0 && counters[dc_compressed_size] == 0)) {
    return unset_samples("holds " + std::to_string(counters[dc_uncompressed_count]) +
                         " DC coefficients for lossy blocks of " + std::to_string(needs->blocks));
  }
  if (needs->blocks == 0) return std::nullopt;
  // Each block's run of AC coefficients takes one to 63 of them.
  const std::uint64_t ac_count = counters[ac_uncompressed_count];
  if (counters[ac_compressed_size] == 0 || ac_count == 0 || ac_count > 63 * needs->blocks || ac_count > INT_MAX ||
      (counters[ac_compression] != static_huffman && counters[ac_compression] != deflate)) {
    return unset_samples("holds no AC coefficients that its lossy blocks can take");
  }
  // One decoder stops at the end of the coefficients; the next ones are let read past it.
  if (needs->decoders <= 1) return std::nullopt;
  const auto ac = packed.subspan(data_at + static_cast<std::size_t>(counters[unknown_compressed_size]),
                                 static_cast<std::size_t>(counters[ac_compressed_size]));
  const auto values = ac_coefficients(ac, counters[ac_compression], ac_count);
  if (!values || !coefficients_cover(*values, needs->blocks)) {
    return unset_samples("holds AC coefficients that end before its lossy blocks do");
  }
  return std::nullopt;
}

}  // namespace

std::vector<DwaScheme> dwa_schemes(const Layout& layout, bool legacy) {
  return classify_channels(layout, legacy ? legacy_rules() : default_rules()).schemes;
}

std::optional<Refusal> check_library_chunk(const CoreReader& reader, const Layout& layout, const Chunk& chunk,
                                           const exr_chunk_info_t& info) {
  if (!layout.dwa()) return std::nullopt;
  // A chunk as long as its samples is stored as they are.
  if (info.packed_size == info.unpacked_size) return std::nullopt;
  const std::span<const std::uint8_t> bytes = reader.bytes();
  if (info.data_offset > bytes.size() || info.packed_size > bytes.size() - info.data_offset) {
    return damaged(ImageFormat::openexr, "OpenEXR", "a chunk lies past the end of the data");
  }
  ChunkRange range;
  range.min_x = std::int64_t{layout.window.min.x} + chunk.x;
  range.min_y = std::int64_t{layout.window.min.y} + chunk.y;
  range.max_x = range.min_x + chunk.width - 1;
  range.max_y = range.min_y + chunk.height - 1;
  try {
    return check_dwa_chunk(
        layout, range,
        bytes.subspan(static_cast<std::size_t>(info.data_offset), static_cast<std::size_t>(info.packed_size)));
  } catch (const std::bad_alloc&) {
    return out_of_memory(ImageFormat::openexr, reader.memory_limit());
  }
}

}  // namespace morvalen::image_codecs::openexr

/*
 * Takes OpenEXR files apart into a header byte vector and a list of chunks, and puts them back
 * together, so tests can alter headers, offsets, chunk order and DWA chunk parts. take_apart
 * copies the header up to its closing null byte and reads each chunk through the offset table
 * after it; put_together writes the header, a fresh offset table and the chunks in a chosen file
 * order. Header attributes are walked from byte 8 as name, type, 4-byte size and value, and the
 * attribute methods edit `header` in place, so spans from attribute_value last only until the next
 * edit. take_apart_dwa and its put_together split and rejoin one DWA chunk's counters, rules and
 * four compressed parts.
 */
#include "support/hostile/OpenExrAnatomy.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace morvalen::test {

// Its names say OpenEXR: a unity build may compile this file with the other formats' hostile files.
namespace {

// Reads `size` bytes at `at` as a little-endian number, starting from the last byte so it ends up
// most significant: bytes 01 02 at size 2 give 0x0201.
std::uint64_t read_exr_le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  if (at + static_cast<std::size_t>(size) > bytes.size()) throw std::out_of_range("OpenEXR file cut short");
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// Where the null-terminated string at `at` ends, past its null byte.
std::size_t past_exr_string(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), std::uint8_t{0});
  if (end == bytes.end()) throw std::out_of_range("OpenEXR header cut short");
  return static_cast<std::size_t>(end - bytes.begin()) + 1;
}

// Each attribute of the header is a name, a type, a size and its value.
struct ExrAttribute {
  // `name` is where the name string starts, `size` where the 4-byte size field starts, `value`
  // where the value starts and `end` just past it, all counted from the start of the buffer.
  std::size_t name = 0, size = 0, value = 0, end = 0;
};

ExrAttribute exr_attribute_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  ExrAttribute attribute;
  attribute.name = at;
  attribute.size = past_exr_string(bytes, past_exr_string(bytes, at));
  attribute.value = attribute.size + 4;
  // Only the declared size sets `end`, so a size that disagrees with the real value moves where
  // every later attribute is looked for.
  attribute.end = attribute.value + read_exr_le(bytes, attribute.size, 4);
  return attribute;
}

// The attribute of the header named `name`.
ExrAttribute exr_attribute_named(std::span<const std::uint8_t> header, const std::string& name) {
  // Attributes begin after the 4-byte magic number and 4-byte version field; a null byte where a
  // name would start closes the header.
  for (std::size_t at = 8; read_exr_le(header, at, 1) != 0;) {
    const ExrAttribute attribute = exr_attribute_at(header, at);
    // Compares the whole name up to its null byte, so the first attribute with exactly that name
    // wins.
    if (std::string(reinterpret_cast<const char*>(header.data() + at)) == name) return attribute;
    at = attribute.end;
  }
  throw std::out_of_range("no attribute " + name);
}

// Replaces the null-terminated string at `at` with `text`.
void replace_exr_string(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text) {
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
  // Only the old characters are erased, so the null byte stays and ends up right after the
  // inserted text.
  bytes.erase(first, bytes.begin() + static_cast<std::ptrdiff_t>(past_exr_string(bytes, at) - 1));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end());
}

// After a channel's name: its pixel type, linearity with three reserved bytes, and samplings.
constexpr std::size_t exr_channel_fields = 16;

// The version field's flags of a tiled file and of a file of several parts.
constexpr std::uint64_t tiled_flag = 0x200, multi_part_flag = 0x1000;

// Past the header's closing null byte.
std::size_t exr_header_end(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  while (read_exr_le(bytes, at, 1) != 0) at = exr_attribute_at(bytes, at).end;
  // Adding one keeps the closing null byte inside the header that take_apart copies, so the offset
  // table starts right at the result.
  return at + 1;
}

}  // namespace

std::uint64_t table_entry(std::span<const std::uint8_t> bytes, const OpenExrAnatomy& anatomy, std::size_t index) {
  // The table follows the header at eight bytes per entry, so entry 2 after a 300-byte header sits
  // at byte 316; `bytes` must carry the same header as `anatomy`.
  return read_exr_le(bytes, anatomy.header.size() + 8 * index, 8);
}

void set_table_entry(std::vector<std::uint8_t>& bytes, const OpenExrAnatomy& anatomy, std::size_t index,
                     std::uint64_t offset) {
  const std::size_t at = anatomy.header.size() + 8 * index;
  // Writes the offset low byte first; `at` throws if the entry lies past the end of `bytes`.
  for (std::size_t i = 0; i < 8; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(offset >> (8 * i));
}

void append_le32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> numbered_channel_list(int count, const std::string& first, int y_sampling) {
  std::vector<std::uint8_t> list;
  for (int c = 0; c < count; ++c) {
    // Channels after the first are named by 100000 plus their index, so channel 1 is c100001.
    const std::string name = c == 0 ? first : std::string(1, 'c').append(std::to_string(100000 + c));
    list.insert(list.end(), name.begin(), name.end());
    list.push_back(0);
    // Float samples, linear, sampled at every column and on the lines the channel's sampling takes.
    const auto lines = static_cast<std::uint32_t>(c == 0 ? 1 : y_sampling);
    // Pixel type 2, linear byte and reserved bytes zero, x sampling 1, then y sampling: the four
    // 4-byte fields that make up exr_channel_fields.
    for (const std::uint32_t field : {2u, 0u, 1u, lines}) append_le32(list, field);
  }
  // An empty name closes the list; for count 2 and first "R" the list is 2 + 16 + 8 + 16 + 1 = 43
  // bytes.
  list.push_back(0);
  return list;
}

void OpenExrAnatomy::add_attribute(const std::string& name, const std::string& type, std::uint32_t declared_size,
                                   std::span<const std::uint8_t> value) {
  std::vector<std::uint8_t> attribute(name.begin(), name.end());
  attribute.push_back(0);
  attribute.insert(attribute.end(), type.begin(), type.end());
  attribute.push_back(0);
  // The declared size is written as given, not taken from `value`, so the two may disagree.
  append_le32(attribute, declared_size);
  attribute.insert(attribute.end(), value.begin(), value.end());
  // Inserts before the header's last byte, its closing null, so the new attribute goes last and
  // `header` must not be empty.
  header.insert(header.end() - 1, attribute.begin(), attribute.end());
}

std::span<std::uint8_t> OpenExrAnatomy::attribute_value(const std::string& name) {
  const ExrAttribute attribute = exr_attribute_named(header, name);
  // The span points into `header` and is invalid after any call that inserts into or erases from
  // it.
  return std::span(header).subspan(attribute.value, attribute.end - attribute.value);
}

void OpenExrAnatomy::set_attribute_value(const std::string& name, std::span<const std::uint8_t> value) {
  const std::span<std::uint8_t> old = attribute_value(name);
  // Turns the span back into an offset, since the erase and insert below move the bytes it points
  // at.
  const auto at = static_cast<std::size_t>(old.data() - header.data());
  std::vector<std::uint8_t> size;
  append_le32(size, static_cast<std::uint32_t>(value.size()));
  // The size field is the four bytes just before the value, overwritten in place before the value
  // itself is swapped.
  std::ranges::copy(size, header.begin() + static_cast<std::ptrdiff_t>(at - 4));
  header.erase(header.begin() + static_cast<std::ptrdiff_t>(at),
               header.begin() + static_cast<std::ptrdiff_t>(at + old.size()));
  header.insert(header.begin() + static_cast<std::ptrdiff_t>(at), value.begin(), value.end());
}

std::vector<std::string> OpenExrAnatomy::attribute_names() const {
  std::vector<std::string> names;
  for (std::size_t at = 8; header.at(at) != 0; at = exr_attribute_at(header, at).end) {
    names.emplace_back(reinterpret_cast<const char*>(header.data() + at));
  }
  return names;
}

void OpenExrAnatomy::rename_attribute(const std::string& name, const std::string& new_name) {
  replace_exr_string(header, exr_attribute_named(header, name).name, new_name);
}

void OpenExrAnatomy::set_attribute_type(const std::string& name, const std::string& type) {
  replace_exr_string(header, past_exr_string(header, exr_attribute_named(header, name).name), type);
}

std::vector<std::uint8_t> channel_renamed(std::span<const std::uint8_t> list, std::size_t index,
                                          const std::string& name) {
  std::vector<std::uint8_t> renamed(list.begin(), list.end());
  std::size_t at = 0;
  // Each channel before `index` takes its name, its null byte and 16 bytes of fields.
  for (std::size_t c = 0; c < index; ++c) at = past_exr_string(renamed, at) + exr_channel_fields;
  replace_exr_string(renamed, at, name);
  return renamed;
}

std::size_t channel_count(std::span<const std::uint8_t> list) {
  std::size_t count = 0;
  // Stops at the list's closing empty name or at the end of the bytes, whichever comes first.
  for (std::size_t at = 0; at < list.size() && list[at] != 0; at = past_exr_string(list, at) + exr_channel_fields) {
    ++count;
  }
  return count;
}

OpenExrAnatomy take_apart(std::span<const std::uint8_t> bytes) {
  OpenExrAnatomy anatomy;
  const std::size_t table = exr_header_end(bytes);
  anatomy.header.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(table));
  // A tile's leader places it by column, row and levels; a block of lines' by its first line.
  const std::size_t places = (read_exr_le(bytes, 4, 4) & tiled_flag) != 0 ? 4 : 1;
  // The writer puts the first chunk in the file (the last of the table where lines run bottom up)
  // right after the table.
  std::size_t count = 0;
  // The table is taken to end where the smallest offset seen so far begins: with the table at 300
  // and offsets 324, 400 and 500, entries at 300, 308 and 316 are read and the loop stops at 324
  // with count 3.
  for (std::uint64_t first_chunk = UINT64_MAX; table + 8 * count < first_chunk; ++count) {
    first_chunk = std::min(first_chunk, read_exr_le(bytes, table + 8 * count, 8));
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = read_exr_le(bytes, table + 8 * i, 8);
    OpenExrAnatomy::Chunk chunk;
    for (std::size_t p = 0; p < places; ++p, at += 4) {
      chunk.place.push_back(static_cast<std::int32_t>(read_exr_le(bytes, at, 4)));
    }
    // read_exr_le has already checked these four bytes exist, so `bytes.size() - at - 4` cannot
    // wrap below zero.
    const std::size_t size = read_exr_le(bytes, at, 4);
    if (size > bytes.size() - at - 4) throw std::out_of_range("OpenEXR chunk cut short");
    chunk.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
    // Chunks are kept in table order, not the order they lie in the file.
    anatomy.chunks.push_back(std::move(chunk));
  }
  return anatomy;
}

std::vector<std::uint8_t> put_together(const OpenExrAnatomy& anatomy) {
  std::vector<std::size_t> in_order(anatomy.chunks.size());
  for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  return put_together(anatomy, in_order);
}

std::vector<std::uint8_t> put_together(const OpenExrAnatomy& anatomy, std::span<const std::size_t> file_order) {
  std::vector<std::uint8_t> bytes = anatomy.header;
  std::vector<std::uint64_t> offsets(anatomy.chunks.size());
  // The first chunk lands just past the table, whose length depends only on the number of chunks.
  std::uint64_t offset = bytes.size() + 8 * anatomy.chunks.size();
  for (const std::size_t i : file_order) {
    const OpenExrAnatomy::Chunk& chunk = anatomy.chunks.at(i);
    // An index missing from file_order keeps offset 0 in the table; one listed twice is written
    // twice and its entry points at the later copy.
    offsets[i] = offset;
    // Each chunk takes 4 bytes per place, 4 for its size, then its data.
    offset += 4 * chunk.place.size() + 4 + chunk.data.size();
  }
  for (const std::uint64_t at : offsets) {
    // Each offset goes out as two little-endian 32-bit halves, low half first, making the 8-byte
    // entry.
    append_le32(bytes, static_cast<std::uint32_t>(at));
    append_le32(bytes, static_cast<std::uint32_t>(at >> 32));
  }
  for (const std::size_t i : file_order) {
    const OpenExrAnatomy::Chunk& chunk = anatomy.chunks[i];
    for (const std::int32_t place : chunk.place) append_le32(bytes, static_cast<std::uint32_t>(place));
    append_le32(bytes, static_cast<std::uint32_t>(chunk.data.size()));
    bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
  }
  return bytes;
}

std::vector<std::uint8_t> put_together_as_the_one_part_of_several(OpenExrAnatomy anatomy) {
  std::vector<std::uint8_t> count;
  append_le32(count, static_cast<std::uint32_t>(anatomy.chunks.size()));
  anatomy.add_attribute("chunkCount", "int", 4, count);
  // The flag of several parts set, the tiled flag (which such files leave to each part's type) clear.
  anatomy.header[5] = static_cast<std::uint8_t>((anatomy.header[5] | multi_part_flag >> 8) & ~(tiled_flag >> 8));
  // A second null byte after the part's header closes the list of headers, so the offset table
  // starts one byte later.
  anatomy.header.push_back(0);
  // Each chunk gains a leading place of 0, its part number, written before its other places.
  for (OpenExrAnatomy::Chunk& chunk : anatomy.chunks) chunk.place.insert(chunk.place.begin(), 0);
  return put_together(anatomy);
}

DwaChunkAnatomy take_apart_dwa(std::span<const std::uint8_t> data) {
  DwaChunkAnatomy chunk;
  std::size_t at = 0;
  // Each counter is an 8-byte little-endian number, read in array order from the start of the
  // chunk.
  for (std::uint64_t& counter : chunk.counters) {
    counter = read_exr_le(data, at, 8);
    at += 8;
  }
  if (chunk.counters[DwaChunkAnatomy::version] >= 2) {
    // From version 2 a rules block follows; its 2-byte length is taken as the size of the whole
    // block, so the stored rules keep that length at their start.
    const std::size_t rules = read_exr_le(data, at, 2);
    chunk.rules.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + rules));
    at += rules;
  }
  using enum DwaChunkAnatomy::Counter;
  for (const auto& [part, size] :
       {std::pair{&chunk.raw, raw_compressed_size}, std::pair{&chunk.ac, ac_compressed_size},
        std::pair{&chunk.dc, dc_compressed_size}, std::pair{&chunk.run_length, run_length_compressed_size}}) {
    // Each part's length comes from its compressed-size counter, and the parts follow one another
    // as raw, AC, DC and run-length.
    const std::size_t length = chunk.counters[size];
    if (at + length > data.size()) throw std::out_of_range("DWA chunk cut short");
    part->assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  // Bytes after the run-length part are not kept.
  return chunk;
}

std::vector<std::uint8_t> put_together(const DwaChunkAnatomy& chunk) {
  std::vector<std::uint8_t> data;
  for (const std::uint64_t counter : chunk.counters) {
    append_le32(data, static_cast<std::uint32_t>(counter));
    append_le32(data, static_cast<std::uint32_t>(counter >> 32));
  }
  // Part sizes are written only through the counters, so changing a part without its counter makes
  // the two disagree.
  for (const auto* part : {&chunk.rules, &chunk.raw, &chunk.ac, &chunk.dc, &chunk.run_length}) {
    data.insert(data.end(), part->begin(), part->end());
  }
  return data;
}

}  // namespace morvalen::test

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A single-part OpenEXR file of scan lines or tiles as OpenEXR's writer lays it out, taken apart
// into its header and chunks so that either can be changed, and put back together with a fresh
// table of chunk offsets.
namespace morvalen::test {

struct OpenExrAnatomy {
  struct Chunk {
    // What the chunk's leader says of its place: its first line, or a tile's column, row and levels.
    std::vector<std::int32_t> place;
    std::vector<std::uint8_t> data;
  };

  // The magic number and version through the header's closing null byte.
  std::vector<std::uint8_t> header;
  // In the order of the offset table.
  std::vector<Chunk> chunks;

  // Adds an attribute at the end of the header: its name, type, the size it declares and the bytes
  // that follow (which may be more or fewer than that size says).
  void add_attribute(const std::string& name, const std::string& type, std::uint32_t declared_size,
                     std::span<const std::uint8_t> value);
  // The bytes of the named attribute's value in the header, to change in place.
  std::span<std::uint8_t> attribute_value(const std::string& name);
  // Replaces the named attribute's value, and its size.
  void set_attribute_value(const std::string& name, std::span<const std::uint8_t> value);
  // The names of the header's attributes, in its order.
  std::vector<std::string> attribute_names() const;
  // Renames the named attribute, or names another type for it; its value stays as it is.
  void rename_attribute(const std::string& name, const std::string& new_name);
  void set_attribute_type(const std::string& name, const std::string& type);
};

// Throws std::out_of_range for a file whose header or chunks run past its end.
OpenExrAnatomy take_apart(std::span<const std::uint8_t> bytes);

// The header, an offset table for the chunks and each chunk after it: leader (line, size) and data.
std::vector<std::uint8_t> put_together(const OpenExrAnatomy& anatomy);
// The same with the chunks laid after the table in `file_order` (indexes into `anatomy.chunks`, each
// once), the table still giving them in their own order.
std::vector<std::uint8_t> put_together(const OpenExrAnatomy& anatomy, std::span<const std::size_t> file_order);

// The single-part file of `anatomy`, whose header names its part and the part's type (as
// OpenEXR's MultiPartOutputFile writes one part), flagged as a file of several parts that holds
// that one alone: its header declares its count of chunks, an empty header ends the list of parts,
// and each chunk's leader names part 0.
std::vector<std::uint8_t> put_together_as_the_one_part_of_several(OpenExrAnatomy anatomy);

// Entry `index` of the chunk table of `bytes`, a file put together from `anatomy` (the table
// follows its header), read or written over.
std::uint64_t table_entry(std::span<const std::uint8_t> bytes, const OpenExrAnatomy& anatomy, std::size_t index);
void set_table_entry(std::vector<std::uint8_t>& bytes, const OpenExrAnatomy& anatomy, std::size_t index,
                     std::uint64_t offset);

// The little-endian bytes of a 32-bit value, as OpenEXR stores them.
void append_le32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// The value of a channel list of the float channel `first` (at every pixel) and `count - 1` float
// channels more, each named by a number of as many digits so that they sort as they are listed
// (after any name of capitals), sampled on every `y_sampling`-th line.
std::vector<std::uint8_t> numbered_channel_list(int count, const std::string& first = "R", int y_sampling = 1);

// The value of a channel list with its channel `index` (in the list's order) renamed.
std::vector<std::uint8_t> channel_renamed(std::span<const std::uint8_t> list, std::size_t index,
                                          const std::string& name);
// The number of channels in the value of a channel list.
std::size_t channel_count(std::span<const std::uint8_t> list);

// The data of a DWAA or DWAB chunk taken apart: the counters it begins with, its channel rules
// (with their 16-bit size, in chunks of version 2) and the four parts of its data, which follow
// one another: the raw channels' zlib data, the AC coefficients, the DC coefficients and the
// run-length coded channels' zlib data.
struct DwaChunkAnatomy {
  enum Counter {
    version,
    raw_uncompressed_size,
    raw_compressed_size,
    ac_compressed_size,
    dc_compressed_size,
    run_length_compressed_size,
    run_length_uncompressed_size,
    run_length_raw_size,
    ac_count,
    dc_count,
    ac_compression,
    counter_count
  };
  std::vector<std::uint64_t> counters = std::vector<std::uint64_t>(counter_count);
  std::vector<std::uint8_t> rules;
  std::vector<std::uint8_t> raw, ac, dc, run_length;
};

DwaChunkAnatomy take_apart_dwa(std::span<const std::uint8_t> data);

// The counters as they are (whatever the parts' sizes), the rules and the parts.
std::vector<std::uint8_t> put_together(const DwaChunkAnatomy& chunk);

}  // namespace morvalen::test

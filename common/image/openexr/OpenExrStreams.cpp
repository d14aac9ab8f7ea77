/*
 * Adapts OpenEXR's stream interface to memory. Reads come from a borrowed span and writes grow a
 * borrowed vector, and each stream keeps its own position.
 */
#include "common/image/openexr/OpenExrStreams.h"

#include <OpenEXR/IexBaseExc.h>

#include <algorithm>
#include <cstring>

namespace morvalen::image_codecs::openexr {

MemoryInput::MemoryInput(std::span<const std::uint8_t> bytes) : Imf::IStream("memory"), bytes_(bytes) {}

bool MemoryInput::read(char destination[], int count) {
  // A position that seekg() left past the end counts as no bytes left, rather than wrapping.
  const std::uint64_t left = bytes_.size() - std::min<std::uint64_t>(position_, bytes_.size());
  if (count < 0 || static_cast<std::uint64_t>(count) > left) throw Iex::InputExc("Unexpected end of the image data");
  std::memcpy(destination, bytes_.data() + position_, static_cast<std::size_t>(count));
  position_ += static_cast<std::uint64_t>(count);
  // True while bytes remain after this read.
  return position_ < bytes_.size();
}

std::uint64_t MemoryInput::tellg() { return position_; }

void MemoryInput::seekg(std::uint64_t position) { position_ = position; }

MemoryOutput::MemoryOutput(std::vector<std::uint8_t>& bytes) : Imf::OStream("memory"), bytes_(bytes) {}

void MemoryOutput::write(const char source[], int count) {
  if (count <= 0) return;
  const std::uint64_t end = position_ + static_cast<std::uint64_t>(count);
  // Writing after a seek past the end zero-fills the gap through resize.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, source, static_cast<std::size_t>(count));
  position_ = end;
}

std::uint64_t MemoryOutput::tellp() { return position_; }

void MemoryOutput::seekp(std::uint64_t position) { position_ = position; }

}  // namespace morvalen::image_codecs::openexr

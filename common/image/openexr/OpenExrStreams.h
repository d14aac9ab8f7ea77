#pragma once

#include <OpenEXR/ImfIO.h>

#include <cstdint>
#include <span>
#include <vector>

// OpenEXR's streams over memory, so that images are read and written without files.
namespace morvalen::image_codecs::openexr {

// Reads `bytes`, which must outlive the stream. Reading past their end throws Iex::InputExc,
// as OpenEXR's file streams do at the end of a file.
class MemoryInput final : public Imf::IStream {
public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes);

  bool read(char destination[], int count) override;
  std::uint64_t tellg() override;
  void seekg(std::uint64_t position) override;

private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// Writes into `bytes`, which must outlive the stream. OpenEXR seeks back to fill in tables it
// has left room for: what is written there replaces what was.
class MemoryOutput final : public Imf::OStream {
public:
  explicit MemoryOutput(std::vector<std::uint8_t>& bytes);

  void write(const char source[], int count) override;
  std::uint64_t tellp() override;
  void seekp(std::uint64_t position) override;

private:
  std::vector<std::uint8_t>& bytes_;
  std::uint64_t position_ = 0;
};

}  // namespace morvalen::image_codecs::openexr

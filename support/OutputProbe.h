#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "gpu/TextureHolder.h"

// What the output probes share: frames of fixed values, and a recorder that either writes each
// case's output bytes to a folder or compares them with what an earlier build wrote there,
// printing per case how many components differ and by how much (half-float steps for RGBA16F,
// the relative difference for RGBA32F).
namespace morvalen::bench {

// Component i of the look and print probes' frames: a hash spread over [−0.25, 2.75), with every
// fifth value in [0, 1) and alpha in [0, 1].
float hashed_probe_value(std::size_t i);

// A width × height RGBA16F or RGBA32F frame whose component i holds value(i).
std::shared_ptr<TextureHolder> probe_frame(const void* queue, TextureDesc::PixelFormat format, std::size_t width,
                                           std::size_t height, const std::function<float(std::size_t)>& value);

class ProbeRecorder {
public:
  // `tool` names the program in its messages; case names are padded to `name_width`.
  ProbeRecorder(std::string tool, bool write, std::string folder, int name_width);

  // Writes or compares the whole contents of `texture` under the case's name and format.
  void record(const std::string& name, const TextureHolder& texture);
  // Cases that could not be written, or had no earlier output to compare with.
  int failures() const { return failures_; }

private:
  void compare(const std::string& label, const std::string& path, std::span<const std::byte> bytes, bool halves);

  std::string tool_;
  bool write_;
  std::string folder_;
  int name_width_;
  int failures_ = 0;
};

// The probes' main: `TOOL write|compare DIR`; `run(write, folder)` returns its failures.
int probe_main(int argc, char** argv, const std::function<int(bool write, const std::string& folder)>& run);

}  // namespace morvalen::bench

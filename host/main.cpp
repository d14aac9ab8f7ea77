// The command-line host. It runs from the bundle's Contents/MacOS folder and reports what the
// engine offers: the bundle it found and the input colour spaces of the plug-in.
#include <cstdio>

#include "common/BundlePaths.h"
#include "common/StreamInput.h"

int main() {
  using namespace morvalen;
  std::printf("bundle: %s\n", get_installation_path().c_str());
  std::printf("shader library: %s\n", device::get_lib_path().c_str());
  const fxplug::StreamInput inputs;
  std::printf("input colour spaces:\n");
  for (const auto& space : inputs.get_source()) {
    std::printf("  %-14s %s\n", space.id.c_str(), space.name.c_str());
  }
  return 0;
}

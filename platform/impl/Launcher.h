#pragma once

#include "platform/posix/Launcher.h"

namespace morvalen::platform::impl {

// The implementation behind platform::Launcher on this system.
class Launcher : public posix::Launcher {
public:
  using posix::Launcher::Launcher;
};

}  // namespace morvalen::platform::impl

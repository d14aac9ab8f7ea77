#pragma once

#include "platform/posix/UserHolder.h"

namespace morvalen::platform::impl {

// The implementation behind platform::UserHolder on this system.
class UserHolder : public posix::UserHolder {
public:
  using posix::UserHolder::UserHolder;
};

}  // namespace morvalen::platform::impl

/*
 * Forwards each platform::Launcher call to an impl::Launcher, which is simply posix::Launcher, so
 * the public header names only a forward-declared type.
 */
#include "platform/Launcher.h"

#include "platform/PosixLauncher.h"

namespace morvalen::platform {

namespace impl {

// The implementation behind Launcher on this system.
class Launcher : public posix::Launcher {
public:
  using posix::Launcher::Launcher;
};

}  // namespace impl

Launcher::Launcher() : impl_(std::make_unique<impl::Launcher>()) {}

// Defined here, where impl::Launcher is complete, because unique_ptr must see the full type to
// destroy it.
Launcher::~Launcher() = default;

Error Launcher::set_url(const std::string& path) { return impl_->set_url(path); }

void Launcher::set_arguments(const std::vector<std::string>& arguments) { impl_->set_arguments(arguments); }

Error Launcher::open(bool wait) { return impl_->open(wait); }

void Launcher::set_on_exit(ExitCallback callback) { impl_->set_on_exit(callback); }

int Launcher::get_pid() { return impl_->get_pid(); }

// Static, so it calls the posix function directly without going through impl_.
bool Launcher::get_status(int pid) { return posix::Launcher::get_status(pid); }

}  // namespace morvalen::platform

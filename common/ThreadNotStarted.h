#pragma once

#include <exception>
#include <string_view>
#include <system_error>

namespace morvalen {

// The words with which every failure to start a thread says so. The system refuses a new thread
// when it has no memory for the thread's stack or has reached a limit on threads, and does not
// say which.
inline constexpr std::string_view thread_not_started =
    "a thread could not be started: the machine ran short of memory or threads";

// Whether an exception tells that the system refused a new thread: std::thread's
// std::system_error of resource_unavailable_try_again.
inline bool tells_of_thread_not_started(const std::exception& error) {
  const auto* refused = dynamic_cast<const std::system_error*>(&error);
  return refused != nullptr && refused->code() == std::errc::resource_unavailable_try_again;
}

}  // namespace morvalen

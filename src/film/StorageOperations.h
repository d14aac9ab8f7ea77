/*
 * Defines the templates through which the storage's operations reach the database. Each builds a
 * new connection with get_storage(false), so none of them synchronises the schema, and hands it
 * with the operation to a database:: runner. The locked forms take the shared_mutex exclusively,
 * even for reads, and then delegate. Failures reach the chosen FailureLog with the caller's
 * source_location.
 */
#pragma once

// The shapes of the film storage's operations, for its own source files.
#include <SQLiteCpp/Database.h>

#include <mutex>
#include <utility>

#include "src/database/Operation.h"
#include "src/film/ProfileStorage.h"

namespace morvalen::platform::film {

template <typename Operation, typename OnFailure>
auto ProfileStorage::unsafe_run(Operation&& operation, OnFailure&& on_failure) const {
  return database::run_operation([this] { return get_storage(false); }, std::forward<Operation>(operation),
                                 std::forward<OnFailure>(on_failure));
}

template <typename Operation>
Error ProfileStorage::write(Operation&& operation, FailureLog log, std::source_location where) {
  std::unique_lock lock(mutex_);
  return database::write_operation(
      read_only_, [this] { return get_storage(false); }, std::forward<Operation>(operation),
      [&](const database::Failure& failure) { (this->*log)(failure, where); });
}

template <typename Operation>
expected<common::profile::ProfileInfo> ProfileStorage::find(Operation&& operation, FailureLog log,
                                                            std::source_location where) const {
  std::unique_lock lock(mutex_);
  // The lock is taken here and not in unsafe_find, so callers that already hold mutex_ can call
  // unsafe_find directly.
  return unsafe_find(std::forward<Operation>(operation), log, where);
}

template <typename Operation>
expected<common::profile::ProfileInfo> ProfileStorage::unsafe_find(Operation&& operation, FailureLog log,
                                                                   std::source_location where) const {
  return database::find_operation([this] { return get_storage(false); }, std::forward<Operation>(operation),
                                  [&](const database::Failure& failure) { (this->*log)(failure, where); });
}

template <typename T, typename Operation>
T ProfileStorage::read_or(T fallback, Operation&& operation) const {
  std::unique_lock lock(mutex_);
  // On failure the fallback is moved out, so it is consumed, and the lock stays held until
  // unsafe_run returns.
  return unsafe_run(std::forward<Operation>(operation), [&](const database::Failure&) { return std::move(fallback); });
}

}  // namespace morvalen::platform::film

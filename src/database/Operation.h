#pragma once

#include <SQLiteCpp/Database.h>

#include <utility>

#include "common/Error.h"
#include "common/Expected.h"
#include "src/database/Failure.h"

// What the operations of the profile storages share: each opens its own connection, runs on it,
// and turns an exception into an answer instead of letting it leave the storage. The storages
// hold their own locks around these.
namespace morvalen::platform::database {

// Runs `operation` on the connection that `open` returns. An exception thrown by either is
// answered by `on_failure`, called with the failure it carries.
template <typename Open, typename Operation, typename OnFailure>
auto run_operation(Open&& open, Operation&& operation, OnFailure&& on_failure)
    -> decltype(operation(std::declval<SQLite::Database&>())) {
  try {
    auto db = open();
    return operation(db);
  } catch (...) {
    return on_failure(current_failure());
  }
}

// The answer of a failed operation: 400 with the failure's text.
inline Error failed(const Failure& failure) { return Error(CommonError::exception_caught, failure.text); }

// The answer of a write to a read-only storage.
inline Error read_only_refusal() { return Error(CommonError::parse_failed, "Profile db is read only"); }

// A listing: a failure is handed to `log` and answered with an empty list.
template <typename Open, typename Operation, typename Log>
auto list_operation(Open&& open, Operation&& operation, Log&& log) {
  using List = decltype(operation(std::declval<SQLite::Database&>()));
  return run_operation(std::forward<Open>(open), std::forward<Operation>(operation), [&](const Failure& failure) {
    log(failure);
    return List();
  });
}

// A look-up answering an expected record: a failure is handed to `log` and answered with 400.
template <typename Open, typename Operation, typename Log>
auto find_operation(Open&& open, Operation&& operation, Log&& log) {
  using Found = decltype(operation(std::declval<SQLite::Database&>()));
  return run_operation(std::forward<Open>(open), std::forward<Operation>(operation), [&](const Failure& failure) {
    log(failure);
    return Found(unexpected_error(failed(failure)));
  });
}

// A write, run for its effect: refused with 504 on a read-only storage; a failure is handed to
// `log` and answered with 400.
template <typename Open, typename Operation, typename Log>
Error write_operation(bool read_only, Open&& open, Operation&& operation, Log&& log) {
  if (read_only) return read_only_refusal();
  return run_operation(
      std::forward<Open>(open),
      [&](SQLite::Database& db) {
        operation(db);
        return Error();
      },
      [&](const Failure& failure) {
        log(failure);
        return failed(failure);
      });
}

}  // namespace morvalen::platform::database

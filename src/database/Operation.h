#pragma once

#include <SQLiteCpp/Database.h>

#include <utility>

#include "common/Error.h"
#include "src/database/Failure.h"

// What the operations of the profile storages share: each opens its own connection, runs on it,
// and turns an exception into an answer instead of letting it leave the storage.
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

}  // namespace morvalen::platform::database

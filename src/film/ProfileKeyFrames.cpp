// The key-frame operations of the film and print storages: profiles bound to numbered effect
// instances as a whole ("instance") or at given times ("time_keys").
#include <cmath>
#include <optional>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "common/Log.h"
#include "common/StringHash.h"
#include "common/TimeUtils.h"
#include "src/database/Failure.h"
#include "src/film/ProfileStorage.h"
#include "src/film/StorageRows.h"

namespace morvalen::platform::film {

using common::profile::ProfileInfo;

namespace {

constexpr double time_key_scale = 10000.0;
constexpr const char* key_not_found_message = "Profile has not been found...";

// The stored key of a time: t × 10000 truncated toward zero. None for a time whose key is not a
// 64-bit unsigned number (NaN, negative below the resolution, or too large).
std::optional<std::uint64_t> time_key(double time) {
  const double scaled = std::trunc(time * time_key_scale);
  if (!(scaled >= 0.0 && scaled < 18446744073709551616.0)) return std::nullopt;
  return static_cast<std::uint64_t>(scaled);
}

std::int64_t now() { return static_cast<std::int64_t>(time::now_utc()); }

Error failed(const database::Failure& failure) { return Error(CommonError::exception_caught, failure.text); }

// The keyed logging of delete_keys and make_keys_updated.
void log_keys_failure(const database::Failure& failure, int line) {
  if (failure.standard) {
    log::error(true, " **** film::ProfileStorage Error: %s %s:%i", failure.text.c_str(), __FILE__, line);
  } else {
    log::error(true, " **** film::ProfileStorage Error: %s", failure.text.c_str());
  }
}

}  // namespace

Error ProfileStorage::set_for(int instance, const ProfileInfo& profile) {
  if (read_only_) return Error(CommonError::parse_failed, read_only_message);
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Transaction transaction(storage);
    SQLite::Statement remove(storage, "DELETE FROM instance WHERE instance_id = ?1");
    remove.bind(1, instance);
    remove.exec();
    SQLite::Statement insert(storage, "INSERT INTO instance (instance_id, updated_at, hash) VALUES (?1, ?2, ?3)");
    insert.bind(1, instance);
    insert.bind(2, now());
    insert.bind(3, stored_hash(string_hash(profile.id)));
    insert.exec();
    transaction.commit();
    return {};
  } catch (...) {
    const auto failure = database::current_failure();
    log_failure(failure, __LINE__);
    return failed(failure);
  }
}

Error ProfileStorage::set_at(int instance, double time, const ProfileInfo& profile) {
  if (read_only_) return Error(CommonError::parse_failed, read_only_message);
  const auto key = time_key(time);
  if (!key) return Error(CommonError::out_of_range, "Key frame time is out of range");
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Transaction transaction(storage);
    SQLite::Statement remove(storage, "DELETE FROM time_keys WHERE instance_id = ?1 AND time = ?2");
    remove.bind(1, instance);
    remove.bind(2, static_cast<std::int64_t>(*key));
    remove.exec();
    SQLite::Statement insert(storage,
                             "INSERT INTO time_keys (instance_id, updated_at, hash, time) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, instance);
    insert.bind(2, now());
    insert.bind(3, stored_hash(string_hash(profile.id)));
    insert.bind(4, static_cast<std::int64_t>(*key));
    insert.exec();
    transaction.commit();
    return {};
  } catch (...) {
    const auto failure = database::current_failure();
    log_failure(failure, __LINE__);
    return failed(failure);
  }
}

expected<ProfileInfo> ProfileStorage::get_for(int instance) const {
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement query(storage, "SELECT hash FROM instance WHERE instance_id = ?1 LIMIT 1");
    query.bind(1, instance);
    if (!query.executeStep()) return unexpected_error(Error(CommonError::not_found, not_found_message));
    return unsafe_get_by_hash(static_cast<std::uint64_t>(query.getColumn(0).getInt64()), -1);
  } catch (...) {
    const auto failure = database::current_failure();
    log::error(true, " **** ProfileStorage[%s] Error: %s", file_name_.c_str(), failure.text.c_str());
    return unexpected_error(failed(failure));
  }
}

expected<ProfileInfo> ProfileStorage::get_at(int instance, double time) const {
  const auto key = time_key(time);
  if (!key) return unexpected_error(Error(CommonError::not_found, key_not_found_message));
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement query(storage, "SELECT hash FROM time_keys WHERE instance_id = ?1 AND time = ?2 LIMIT 1");
    query.bind(1, instance);
    query.bind(2, static_cast<std::int64_t>(*key));
    if (!query.executeStep()) return unexpected_error(Error(CommonError::not_found, key_not_found_message));
    return unsafe_get_by_hash(static_cast<std::uint64_t>(query.getColumn(0).getInt64()), -1);
  } catch (...) {
    const auto failure = database::current_failure();
    log_failure(failure, __LINE__);
    return unexpected_error(failed(failure));
  }
}

std::vector<double> ProfileStorage::get_keys(int instance) const {
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement query(storage, "SELECT time FROM time_keys WHERE instance_id = ?1");
    query.bind(1, instance);
    std::vector<double> times;
    while (query.executeStep()) {
      times.push_back(static_cast<double>(static_cast<std::uint64_t>(query.getColumn(0).getInt64())) / time_key_scale);
    }
    return times;
  } catch (...) {
    return {};
  }
}

Error ProfileStorage::delete_for(int instance) {
  if (read_only_) return Error(CommonError::parse_failed, read_only_message);
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement remove(storage, "DELETE FROM instance WHERE instance_id = ?1");
    remove.bind(1, instance);
    remove.exec();
    return {};
  } catch (...) {
    const auto failure = database::current_failure();
    log_failure(failure, __LINE__);
    return failed(failure);
  }
}

Error ProfileStorage::delete_keys(int instance) {
  if (read_only_) return Error(CommonError::parse_failed, read_only_message);
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement remove(storage, "DELETE FROM time_keys WHERE instance_id = ?1");
    remove.bind(1, instance);
    remove.exec();
    return {};
  } catch (...) {
    const auto failure = database::current_failure();
    log_keys_failure(failure, __LINE__);
    return failed(failure);
  }
}

Error ProfileStorage::make_keys_updated(int instance) {
  if (read_only_) return Error(CommonError::parse_failed, read_only_message);
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Transaction transaction(storage);
    for (const char* sql : {"UPDATE time_keys SET updated_at = ?1 WHERE instance_id = ?2",
                            "UPDATE instance SET updated_at = ?1 WHERE instance_id = ?2"}) {
      SQLite::Statement update(storage, sql);
      update.bind(1, now());
      update.bind(2, instance);
      update.exec();
    }
    transaction.commit();
    return {};
  } catch (...) {
    const auto failure = database::current_failure();
    log_keys_failure(failure, __LINE__);
    return failed(failure);
  }
}

namespace {

// The greatest updated_at of the statement's rows; none when it has no row.
std::optional<std::int64_t> newest(SQLite::Statement& query) {
  if (!query.executeStep()) return std::nullopt;
  return query.getColumn(0).getInt64();
}

}  // namespace

std::int64_t ProfileStorage::get_last_update() const {
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement query(storage, "SELECT updated_at FROM profiles ORDER BY updated_at DESC LIMIT 1");
    return newest(query).value_or(now());
  } catch (...) {
    return now();
  }
}

bool ProfileStorage::need_keys_update(int instance) const {
  std::unique_lock lock(mutex_);
  try {
    auto storage = get_storage(false);
    SQLite::Statement last_profile(storage, "SELECT updated_at FROM profiles ORDER BY updated_at DESC LIMIT 1");
    const auto last = newest(last_profile);
    if (!last) return false;
    SQLite::Statement binding(storage,
                              "SELECT updated_at FROM instance WHERE instance_id = ?1 ORDER BY updated_at DESC LIMIT 1");
    binding.bind(1, instance);
    const auto bound = newest(binding);
    if (!bound) return false;
    if (*bound < *last) return true;
    SQLite::Statement key(storage,
                          "SELECT updated_at FROM time_keys WHERE instance_id = ?1 ORDER BY updated_at DESC LIMIT 1");
    key.bind(1, instance);
    const auto keyed = newest(key);
    return keyed && *keyed < *last;
  } catch (...) {
    return false;
  }
}

}  // namespace morvalen::platform::film

// The key-frame operations of the film and print storages: profiles bound to numbered effect
// instances as a whole ("instance") or at given times ("time_keys").
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cmath>
#include <optional>

#include "common/Log.h"
#include "common/StringHash.h"
#include "common/TimeUtils.h"
#include "src/film/ProfileStorage.h"
#include "src/film/StorageOperations.h"
#include "src/film/StorageRows.h"

namespace morvalen::platform::film {

using common::profile::ProfileInfo;

namespace {

// Times are keyed in steps of 1/10000: set_at with 1.23456 stores 12345 and get_keys gives back
// 1.2345, so times closer than one step share a key and the later write replaces the earlier.
constexpr double time_key_scale = 10000.0;
constexpr const char* key_not_found_message = "Profile has not been found...";

// The stored key of a time: t × 10000 truncated toward zero. None for a time whose key is not a
// 64-bit unsigned number (NaN, negative below the resolution, or too large).
std::optional<std::uint64_t> time_key(double time) {
  const double scaled = std::trunc(time * time_key_scale);
  // The negated test also rejects NaN and infinities, since every comparison with NaN is false; a
  // time just below zero such as -0.00005 scales to -0.5, truncates to -0.0, passes and gets key
  // 0.
  if (!(scaled >= 0.0 && scaled < 18446744073709551616.0)) return std::nullopt;
  return static_cast<std::uint64_t>(scaled);
}

// updated_at is stored as a signed 64-bit value and compared by need_keys_update.
std::int64_t now() { return static_cast<std::int64_t>(time::now_utc()); }

}  // namespace

Error ProfileStorage::set_for(int instance, const ProfileInfo& profile) {
  return write([&](SQLite::Database& storage) {
    // The delete and the insert commit together, so a failed insert keeps the previous binding and
    // this method leaves one row for the instance.
    SQLite::Transaction transaction(storage);
    SQLite::Statement remove(storage, "DELETE FROM instance WHERE instance_id = ?1");
    remove.bind(1, instance);
    remove.exec();
    SQLite::Statement insert(storage, "INSERT INTO instance (instance_id, updated_at, hash) VALUES (?1, ?2, ?3)");
    insert.bind(1, instance);
    insert.bind(2, now());
    // The binding stores the hash of the profile id, not the id; readers find the profile again
    // through that hash.
    insert.bind(3, stored_hash(string_hash(profile.id)));
    insert.exec();
    transaction.commit();
  });
}

Error ProfileStorage::set_at(int instance, double time, const ProfileInfo& profile) {
  const auto key = time_key(time);
  // A read-only storage refuses the write whatever the time.
  if (!key && !read_only_) return Error(CommonError::out_of_range, "Key frame time is out of range");
  return write([&](SQLite::Database& storage) {
    SQLite::Transaction transaction(storage);
    SQLite::Statement remove(storage, "DELETE FROM time_keys WHERE instance_id = ?1 AND time = ?2");
    remove.bind(1, instance);
    // The key is written with its bits kept as a signed integer; e.g. time 2.5 becomes key 25000.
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
  });
}

expected<ProfileInfo> ProfileStorage::get_for(int instance) const {
  return find(
      [&](SQLite::Database& storage) -> expected<ProfileInfo> {
        SQLite::Statement query(storage, "SELECT hash FROM instance WHERE instance_id = ?1 LIMIT 1");
        query.bind(1, instance);
        if (!query.executeStep()) return unexpected_error(Error(CommonError::not_found, not_found_message));
        // Casting the signed column back to unsigned restores the hash that stored_hash wrote; the
        // answer is the newest actual revision with db_version of -1 or more.
        return unsafe_get_by_hash(static_cast<std::uint64_t>(query.getColumn(0).getInt64()), -1);
      },
      &ProfileStorage::log_failure_text);
}

expected<ProfileInfo> ProfileStorage::get_at(int instance, double time) const {
  const auto key = time_key(time);
  // A time with no key can have no row, so it is answered without opening the database.
  if (!key) return unexpected_error(Error(CommonError::not_found, key_not_found_message));
  return find([&](SQLite::Database& storage) -> expected<ProfileInfo> {
    SQLite::Statement query(storage, "SELECT hash FROM time_keys WHERE instance_id = ?1 AND time = ?2 LIMIT 1");
    query.bind(1, instance);
    query.bind(2, static_cast<std::int64_t>(*key));
    if (!query.executeStep()) return unexpected_error(Error(CommonError::not_found, key_not_found_message));
    return unsafe_get_by_hash(static_cast<std::uint64_t>(query.getColumn(0).getInt64()), -1);
  });
}

std::vector<double> ProfileStorage::get_keys(int instance) const {
  return read_or(std::vector<double>(), [&](SQLite::Database& storage) {
    SQLite::Statement query(storage, "SELECT time FROM time_keys WHERE instance_id = ?1");
    query.bind(1, instance);
    std::vector<double> times;
    while (query.executeStep()) {
      // Key 12345 comes back as 1.2345; the query has no ORDER BY, so the times come in no
      // promised order.
      times.push_back(static_cast<double>(static_cast<std::uint64_t>(query.getColumn(0).getInt64())) / time_key_scale);
    }
    return times;
  });
}

Error ProfileStorage::delete_for(int instance) {
  return write([&](SQLite::Database& storage) {
    // Only the whole-instance binding is removed; the instance's time keys stay until delete_keys.
    SQLite::Statement remove(storage, "DELETE FROM instance WHERE instance_id = ?1");
    remove.bind(1, instance);
    remove.exec();
  });
}

Error ProfileStorage::delete_keys(int instance) {
  return write(
      [&](SQLite::Database& storage) {
        SQLite::Statement remove(storage, "DELETE FROM time_keys WHERE instance_id = ?1");
        remove.bind(1, instance);
        remove.exec();
      },
      &ProfileStorage::log_keys_failure);
}

Error ProfileStorage::make_keys_updated(int instance) {
  return write(
      [&](SQLite::Database& storage) {
        SQLite::Transaction transaction(storage);
        // Stamping both tables with the present time makes need_keys_update answer false for the
        // instance until a profile row gets a newer updated_at; each statement reads the clock
        // itself.
        for (const char* sql : {"UPDATE time_keys SET updated_at = ?1 WHERE instance_id = ?2",
                                "UPDATE instance SET updated_at = ?1 WHERE instance_id = ?2"}) {
          SQLite::Statement update(storage, sql);
          update.bind(1, now());
          update.bind(2, instance);
          update.exec();
        }
        transaction.commit();
      },
      &ProfileStorage::log_keys_failure);
}

namespace {

// The greatest updated_at of the statement's rows; none when it has no row.
std::optional<std::int64_t> newest(SQLite::Statement& query) {
  // Reads only the first row, so it gives the greatest value only for a query ordered by
  // updated_at descending, as each caller's is.
  if (!query.executeStep()) return std::nullopt;
  return query.getColumn(0).getInt64();
}

}  // namespace

std::int64_t ProfileStorage::get_last_update() const {
  const auto last = read_or(std::optional<std::int64_t>(), [](SQLite::Database& storage) {
    SQLite::Statement query(storage, "SELECT updated_at FROM profiles ORDER BY updated_at DESC LIMIT 1");
    return newest(query);
  });
  // With no profile row the answer is the present time.
  return last.value_or(now());
}

bool ProfileStorage::need_keys_update(int instance) const {
  return read_or(false, [&](SQLite::Database& storage) {
    SQLite::Statement last_profile(storage, "SELECT updated_at FROM profiles ORDER BY updated_at DESC LIMIT 1");
    const auto last = newest(last_profile);
    if (!last) return false;
    SQLite::Statement binding(
        storage, "SELECT updated_at FROM instance WHERE instance_id = ?1 ORDER BY updated_at DESC LIMIT 1");
    binding.bind(1, instance);
    const auto bound = newest(binding);
    if (!bound) return false;
    // Trace: newest profile 100 and binding 90 give true; binding 120 with newest time key 95
    // gives true; binding 120 with key 120 or no key gives false; no binding gives false even when
    // time keys exist.
    if (*bound < *last) return true;
    SQLite::Statement key(storage,
                          "SELECT updated_at FROM time_keys WHERE instance_id = ?1 ORDER BY updated_at DESC LIMIT 1");
    key.bind(1, instance);
    const auto keyed = newest(key);
    return keyed && *keyed < *last;
  });
}

}  // namespace morvalen::platform::film

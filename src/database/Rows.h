#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "common/Error.h"
#include "common/Expected.h"
#include "src/profile/LocalPath.h"
#include "src/profile/MsgPack.h"

// Reading the rows of the profile databases, shared by the camera, film and print storages: each
// row keeps its record as the MessagePack of the record's JSON form.
namespace morvalen::platform::database {

// Hashes live in SQLite's signed 64-bit integers with the same 64 bits.
inline std::int64_t stored_hash(std::uint64_t hash) { return static_cast<std::int64_t>(hash); }

// The record held in a column; a damaged record throws.
template <typename Record>
Record decode_record(const SQLite::Column& data) {
  const void* bytes = data.getBlob();
  return Record(profile::decode_msgpack(bytes, static_cast<std::size_t>(data.getBytes())));
}

// Whether a record may be handed out: a profile whose local_path leaves the storage folder is
// treated as absent; records without a path always may.
template <typename Record>
bool usable(const Record& record) {
  if constexpr (requires { record.local_path; }) return profile::local_path_stays_inside(record.local_path);
  return true;
}

// Steps the statement once and decodes the profile in its first column: 502 `not_found` when
// there is no row or the profile may not be handed out; a damaged record throws.
template <typename Profile>
expected<Profile> first_profile(SQLite::Statement& query, const char* not_found) {
  if (!query.executeStep()) return unexpected_error(Error(CommonError::not_found, not_found));
  auto profile = decode_record<Profile>(query.getColumn(0));
  if (!usable(profile)) return unexpected_error(Error(CommonError::not_found, not_found));
  return profile;
}

// Every record of the statement's first column that may be handed out; a damaged row throws, so
// a list is never partial.
template <typename Record>
std::vector<Record> decode_all(SQLite::Statement& query) {
  std::vector<Record> records;
  while (query.executeStep()) {
    auto record = decode_record<Record>(query.getColumn(0));
    if (usable(record)) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace morvalen::platform::database

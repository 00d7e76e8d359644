// The generic collection of JSON records keyed by id that most resources are built on.
// Every function works on a connection the caller holds (inside Database::read/transaction).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvale {

using Json = nlohmann::json;

// The largest record, as stored JSON text, that a write may store: far above any record the
// web UI makes, and small enough that nobody fills the disk with one.
constexpr size_t kMaxRecordBytes = 256 * 1024;

// A write of a record larger than kMaxRecordBytes (nothing of the request is stored).
class RecordTooLarge : public std::runtime_error {
 public:
  RecordTooLarge() : std::runtime_error("单条记录过大（最多 256 KB）") {}
};

namespace records {

// Records in the order they were first stored.
std::vector<Json> list(sqlite3* db, const std::string& collection);
// The stored JSON texts, in the same order (no parsing: for answering lists as they are).
std::vector<std::string> list_texts(sqlite3* db, const std::string& collection);
std::optional<Json> get(sqlite3* db, const std::string& collection, const std::string& id);
// Stores the record under the id, replacing an earlier version (which keeps its place); throws
// RecordTooLarge for a record above kMaxRecordBytes.
void put(sqlite3* db, const std::string& collection, const std::string& id, const Json& record);
// The same with the record's JSON text made by the caller (who may need it again).
void put_text(sqlite3* db, const std::string& collection, const std::string& id,
              const std::string& text);
// True when a record was there.
bool remove(sqlite3* db, const std::string& collection, const std::string& id);
std::int64_t count(sqlite3* db, const std::string& collection);

}  // namespace records

// A record id as text: strings as they are, numbers written out; anything else is no id.
std::optional<std::string> record_id(const Json& value);
// A fresh id: the prefix and 16 random hexadecimal digits.
std::string new_record_id(const std::string& prefix);

}  // namespace norvale

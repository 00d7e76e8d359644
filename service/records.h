// The generic collection of JSON records keyed by id that most resources are built on.
// Every function works on a connection the caller holds (inside Database::read/transaction).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

using Json = nlohmann::json;

namespace records {

// Records in the order they were first stored.
std::vector<Json> list(sqlite3* db, const std::string& collection);
// The stored JSON texts, in the same order (no parsing: for answering lists as they are).
std::vector<std::string> list_texts(sqlite3* db, const std::string& collection);
std::optional<Json> get(sqlite3* db, const std::string& collection, const std::string& id);
// Stores the record under the id, replacing an earlier version (which keeps its place).
void put(sqlite3* db, const std::string& collection, const std::string& id, const Json& record);
// True when a record was there.
bool remove(sqlite3* db, const std::string& collection, const std::string& id);
std::int64_t count(sqlite3* db, const std::string& collection);

}  // namespace records

// A record id as text: strings as they are, numbers written out; anything else is no id.
std::optional<std::string> record_id(const Json& value);
// A fresh id: the prefix and 16 random hexadecimal digits.
std::string new_record_id(const std::string& prefix);

}  // namespace norvale

/*
 * Keeps every resource's records as JSON text in one `records` table, with each row keyed by
 * (collection, id). Reads parse the stored text and quietly drop rows that fail to parse, so
 * `list` and `get` may find fewer records than `count`. Every write goes through `put_text`, which
 * checks the size limit and then upserts. `record_id` turns a client's id value into the text key,
 * and `new_record_id` makes random keys for records the service creates.
 */
#include "service/records.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

#include "service/database.h"

namespace norvale {
namespace records {

std::vector<Json> list(sqlite3* db, const std::string& collection) {
  Statement st(db, "SELECT body FROM records WHERE collection = ?1 ORDER BY rowid");
  st.bind(1, collection);
  std::vector<Json> out;
  while (st.step()) {
    // A body that does not parse is skipped rather than thrown on, so one damaged row never breaks
    // a whole list.
    Json value = Json::parse(st.text(0), nullptr, false);
    if (!value.is_discarded()) out.push_back(std::move(value));
  }
  return out;
}

std::vector<std::string> list_texts(sqlite3* db, const std::string& collection) {
  Statement st(db, "SELECT body FROM records WHERE collection = ?1 ORDER BY rowid");
  st.bind(1, collection);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::optional<Json> get(sqlite3* db, const std::string& collection, const std::string& id) {
  Statement st(db, "SELECT body FROM records WHERE collection = ?1 AND id = ?2");
  st.bind(1, collection).bind(2, id);
  if (!st.step()) return std::nullopt;
  Json value = Json::parse(st.text(0), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void put(sqlite3* db, const std::string& collection, const std::string& id, const Json& record) {
  put_text(db, collection, id, record.dump());
}

void put_text(sqlite3* db, const std::string& collection, const std::string& id,
              const std::string& text) {
  Statement st(db,
               "INSERT INTO records (collection, id, body) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (collection, id) DO UPDATE SET body = excluded.body");
  // The size check comes before anything is bound or run, so an oversized record throws and leaves
  // the stored row as it was.
  if (text.size() > kMaxRecordBytes) throw RecordTooLarge();
  st.bind(1, collection).bind(2, id).bind(3, text);
  st.run();
}

bool remove(sqlite3* db, const std::string& collection, const std::string& id) {
  Statement st(db, "DELETE FROM records WHERE collection = ?1 AND id = ?2");
  st.bind(1, collection).bind(2, id);
  st.run();
  // sqlite3_changes counts the rows of this connection's last statement, so it reads 0 when no row
  // had this id.
  return sqlite3_changes(db) > 0;
}

std::int64_t count(sqlite3* db, const std::string& collection) {
  Statement st(db, "SELECT COUNT(*) FROM records WHERE collection = ?1");
  st.bind(1, collection);
  // COUNT(*) always yields exactly one row, so the step's result needs no check.
  st.step();
  return st.integer(0);
}

}  // namespace records

std::optional<std::string> record_id(const Json& value) {
  if (value.is_string()) {
    std::string id = value.get<std::string>();
    if (id.empty()) return std::nullopt;
    return id;
  }
  // Integers are written in decimal, so 42 and "42" name the same record; fractions, booleans and
  // objects give no id.
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  return std::nullopt;
}

std::string new_record_id(const std::string& prefix) {
  unsigned char bytes[8];
  // A failed random source throws instead of handing out a guessable id. The 8 bytes give 16 hex
  // digits, so prefix "p" gives an id of 17 characters.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("随机数生成失败");
  std::string out = prefix;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

}  // namespace norvale

// The service's SQLite file: one connection, serialised by a mutex, WAL journal with full
// synchronisation so that a write acknowledged to a client survives a killed process.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

// One prepared statement; values are always bound, never spliced into SQL text.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& text);
  Statement& bind(int index, std::int64_t number);
  bool step();  // true while a row is available
  void run();   // steps to completion
  std::string text(int column) const;
  std::int64_t integer(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `work` inside one transaction while holding the connection; commits when it returns,
  // rolls back when it throws (and rethrows).
  void transaction(const std::function<void(sqlite3*)>& work);
  // Runs a read under the connection lock.
  void read(const std::function<void(sqlite3*)>& work);

 private:
  void exec(const char* sql);
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace norvale

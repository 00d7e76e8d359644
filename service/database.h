// The service's SQLite file: one connection for the writes, serialised by a mutex, WAL journal
// with full synchronisation so that a write acknowledged to a client survives a killed process.
// Reads go through connections of their own, so that they never wait for a write's sync: each
// read sees what was committed when it began, and nothing of a write in progress. When the
// disk is full, a write fails with DiskFull (and nothing of it is kept); when it is full already
// at start, the file is opened read-only.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// The answer to a write that found no room on the disk.
constexpr const char* kDiskFullMessage = "数据服务磁盘已满，请清理空间后重试";

// A write that failed for want of disk space (SQLITE_FULL, or ENOSPC underneath), or any write
// while the file is open read-only because the disk was full at start.
class DiskFull : public std::runtime_error {
 public:
  DiskFull() : std::runtime_error(kDiskFullMessage) {}
};

// The space left to an unprivileged writer on the file system holding `path` (0 when unknown).
std::uintmax_t free_disk_bytes(const std::filesystem::path& path);

// One prepared statement; values are always bound, never spliced into SQL text. Statements are
// kept prepared per connection and SQL text, and handed out again (reset, bindings cleared)
// once the previous user is done with them.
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
  // Makes the statement ready to run again (its values are bound anew): one statement serves
  // every record of a batch.
  void reset();
  std::string text(int column) const;
  // The column's text in place: valid until the statement steps, resets or ends.
  std::string_view view(int column) const;
  std::int64_t integer(int column) const;

  // Finalises the statements kept for a connection about to be closed.
  static void forget(sqlite3* db);

 private:
  sqlite3* db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens (creating) the file for reading and writing; when that fails for want of disk space,
  // opens it read-only instead (see read_only()).
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `work` inside one transaction while holding the connection; commits when it returns,
  // rolls back when it throws (and rethrows). Returns once the commit is on disk. Writes that
  // arrive while another is committing are committed together (each in a savepoint of its own,
  // so that one that throws takes back only its own changes): one sync for them all.
  void transaction(const std::function<void(sqlite3*)>& work);
  // Runs a read, all of it in one snapshot of what is committed, on a reading connection (a
  // few reads at a time); while the file is open read-only, on the one connection.
  void read(const std::function<void(sqlite3*)>& work);

  // Whether the file is open read-only because the disk was full: every transaction() then
  // throws DiskFull at once, reads work.
  bool read_only() const { return read_only_; }
  // How many write transactions have committed since the file was opened: an answer read at
  // one version is current for as long as the version stays.
  std::uint64_t version() const { return version_.load(); }
  // Closes the file and opens it read-only (a start that found no room to write).
  void reopen_read_only();

 private:
  void open(bool read_only);
  void close();
  void exec(const char* sql);
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  // The reads' connections (none while read-only), and those not in use.
  std::vector<sqlite3*> readers_;
  std::vector<sqlite3*> free_readers_;
  std::mutex read_mutex_;
  std::condition_variable reader_freed_;
  bool read_only_ = false;
  // One write waiting to be committed.
  struct Write {
    const std::function<void(sqlite3*)>* work;
    bool done = false;
    std::exception_ptr error;
  };
  // Runs the writes in one transaction (under the connection lock) and marks them done.
  void commit_together(const std::vector<Write*>& writes);

  std::mutex mutex_;
  std::atomic<std::uint64_t> version_{0};
  // The writes waiting, and whether a thread is committing a group now.
  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::vector<Write*> queue_;
  bool committing_ = false;
};

}  // namespace norvale

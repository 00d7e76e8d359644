#include "service/database.h"

#include <cerrno>
#include <map>
#include <unordered_map>
#include <stdexcept>

namespace norvale {

namespace {
// Whether the connection's last failure was for want of disk space.
bool out_of_space(sqlite3* db, int rc) {
  return (rc & 0xff) == SQLITE_FULL ||
         ((rc & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC);
}

[[noreturn]] void throw_sqlite_error(sqlite3* db, int rc, const std::string& what) {
  if (out_of_space(db, rc)) throw DiskFull();
  throw std::runtime_error("数据库错误（" + what + "）: " + sqlite3_errmsg(db));
}

void exec_on(sqlite3* db, const char* sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    if (out_of_space(db, rc)) throw DiskFull();
    throw std::runtime_error(std::string("数据库错误: ") + message);
  }
}

// Below this much free space at start, the disk is taken for full.
constexpr std::uintmax_t kLowSpaceBytes = 1024 * 1024;
}  // namespace

std::uintmax_t free_disk_bytes(const std::filesystem::path& path) {
  std::error_code ec;
  auto info = std::filesystem::space(path, ec);
  return ec ? 0 : info.available;
}

namespace {

// The prepared statements not in use, per connection and SQL text.
struct KeptStatements {
  std::mutex mutex;
  std::map<sqlite3*, std::unordered_map<std::string, std::vector<sqlite3_stmt*>>> free;
};

KeptStatements& kept_statements() {
  static KeptStatements kept;
  return kept;
}

constexpr std::size_t kKeptPerText = 4;

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql) {
  {
    KeptStatements& kept = kept_statements();
    std::lock_guard<std::mutex> lock(kept.mutex);
    auto& list = kept.free[db][sql_];
    if (!list.empty()) {
      stmt_ = list.back();
      list.pop_back();
      return;
    }
  }
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) throw_sqlite_error(db, rc, "prepare");
}

Statement::~Statement() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  {
    KeptStatements& kept = kept_statements();
    std::lock_guard<std::mutex> lock(kept.mutex);
    auto& list = kept.free[db_][sql_];
    if (list.size() < kKeptPerText) {
      list.push_back(stmt_);
      return;
    }
  }
  sqlite3_finalize(stmt_);
}

void Statement::forget(sqlite3* db) {
  KeptStatements& kept = kept_statements();
  std::lock_guard<std::mutex> lock(kept.mutex);
  auto found = kept.free.find(db);
  if (found == kept.free.end()) return;
  for (auto& [sql, list] : found->second) {
    for (sqlite3_stmt* stmt : list) sqlite3_finalize(stmt);
  }
  kept.free.erase(found);
}

Statement& Statement::bind(int index, const std::string& text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  sqlite3_bind_int64(stmt_, index, number);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw_sqlite_error(db_, rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
}

std::string Statement::text(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return value ? std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(size))
               : std::string();
}

std::string_view Statement::view(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return value ? std::string_view(reinterpret_cast<const char*>(value), static_cast<size_t>(size))
               : std::string_view();
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

Database::Database(const std::filesystem::path& file) : file_(file) {
  // On a disk that is full already, a stored file is served read-only from the start rather
  // than left to fail at its first write (or at the journal's first growth).
  std::error_code ec;
  if (std::filesystem::exists(file_, ec) && free_disk_bytes(file_.parent_path()) < kLowSpaceBytes) {
    open(true);
    return;
  }
  try {
    open(false);
  } catch (const std::exception&) {
    close();
    // A start that cannot write (the sessions' journal, the schema) on a full disk still
    // serves what is stored.
    if (free_disk_bytes(file_.parent_path()) >= kLowSpaceBytes) throw;
    open(true);
  }
}

Database::~Database() {
  close();
}

void Database::close() {
  for (sqlite3* reader : readers_) {
    Statement::forget(reader);
    sqlite3_close(reader);
  }
  readers_.clear();
  free_readers_.clear();
  if (db_) Statement::forget(db_);
  sqlite3_close(db_);
  db_ = nullptr;
}

void Database::reopen_read_only() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_lock<std::mutex> reading(read_mutex_);
  // The reads in progress finish first.
  reader_freed_.wait(reading, [&] { return free_readers_.size() == readers_.size(); });
  close();
  open(true);
}

void Database::open(bool read_only) {
  // SQLite's memory statistics take a global lock on every allocation; the service reads none
  // of them. Only possible before SQLite's first use in the process (later it is refused, and
  // the statistics stay on).
  static std::once_flag quiet_memory;
  std::call_once(quiet_memory, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  read_only_ = read_only;
  // Read-only is the service's own rule (transaction() refuses): SQLite still needs to open
  // the journal of a WAL file for reading, which a read-only connection could not create.
  int flags = read_only ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // A connection is only ever used by one thread at a time (the writer under mutex_, a reader
  // while read() holds it): SQLite's own lock on every call would be taken for nothing.
  if (sqlite3_open_v2(file_.string().c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    close();
    throw std::runtime_error("无法打开数据库 " + file_.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  if (read_only) {
    // The WAL index is kept in memory rather than in the -shm file, which a full disk may not
    // have room for; this connection is the file's only user.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("SELECT COUNT(*) FROM sqlite_master");
    return;
  }
  exec("PRAGMA journal_mode=WAL");
  // FULL: the WAL is synced at every commit, so an acknowledged write also survives a power cut.
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA foreign_keys=ON");
  exec(
      "CREATE TABLE IF NOT EXISTS records ("
      " collection TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL,"
      " PRIMARY KEY (collection, id))");
  exec(
      "CREATE TABLE IF NOT EXISTS sessions ("
      " token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL)");
  exec("CREATE TABLE IF NOT EXISTS shared_entries (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  // The reads' connections, opened once the file is in WAL mode and has its tables; they never
  // write.
  constexpr int kReaders = 4;
  for (int i = 0; i < kReaders; ++i) {
    sqlite3* reader = nullptr;
    int rc = sqlite3_open_v2(file_.string().c_str(), &reader,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (reader) readers_.push_back(reader);
    if (rc != SQLITE_OK) {
      throw std::runtime_error("无法打开数据库 " + file_.string() + ": " +
                               (reader ? sqlite3_errmsg(reader) : "out of memory"));
    }
    sqlite3_busy_timeout(reader, 5000);
    exec_on(reader, "PRAGMA query_only=ON");
  }
  free_readers_ = readers_;
}

void Database::exec(const char* sql) {
  exec_on(db_, sql);
}

void Database::transaction(const std::function<void(sqlite3*)>& work) {
  Write mine{&work, false, nullptr};
  std::unique_lock<std::mutex> queue(queue_mutex_);
  queue_.push_back(&mine);
  // Wait until a group that holds this write is committed, or commit the waiting ones as a
  // group when nobody else is committing.
  queue_changed_.wait(queue, [&] { return mine.done || !committing_; });
  if (!mine.done) {
    committing_ = true;
    std::vector<Write*> group;
    group.swap(queue_);
    queue.unlock();
    commit_together(group);
    queue.lock();
    committing_ = false;
    queue_changed_.notify_all();
  }
  if (mine.error) std::rethrow_exception(mine.error);
}

void Database::commit_together(const std::vector<Write*>& writes) {
  auto finish = [&](const std::exception_ptr& error) {
    for (Write* write : writes) {
      if (error && !write->error) write->error = error;
      write->done = true;
    }
  };
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    if (read_only_) throw DiskFull();
    exec("BEGIN IMMEDIATE");
  } catch (...) {
    finish(std::current_exception());
    return;
  }
  const bool alone = writes.size() == 1;
  for (Write* write : writes) {
    try {
      if (!alone) exec("SAVEPOINT one_write");
      (*write->work)(db_);
      if (!alone) exec("RELEASE one_write");
    } catch (...) {
      write->error = std::current_exception();
      if (alone || sqlite3_get_autocommit(db_)) {
        // The transaction is gone (or was this write's own): nothing of the group is kept.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        finish(write->error);
        return;
      }
      sqlite3_exec(db_, "ROLLBACK TO one_write", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "RELEASE one_write", nullptr, nullptr, nullptr);
    }
  }
  try {
    exec("COMMIT");
    ++version_;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    finish(std::current_exception());
    return;
  }
  finish(nullptr);
}

void Database::read(const std::function<void(sqlite3*)>& work) {
  std::unique_lock<std::mutex> reading(read_mutex_);
  if (readers_.empty()) {
    // Read-only: the one connection serves the reads.
    reading.unlock();
    std::lock_guard<std::mutex> lock(mutex_);
    work(db_);
    return;
  }
  reader_freed_.wait(reading, [&] { return !free_readers_.empty(); });
  sqlite3* reader = free_readers_.back();
  free_readers_.pop_back();
  reading.unlock();
  auto give_back = [&] {
    std::lock_guard<std::mutex> hold(read_mutex_);
    free_readers_.push_back(reader);
    reader_freed_.notify_all();
  };
  try {
    // One snapshot for all the statements of the read.
    exec_on(reader, "BEGIN");
    try {
      work(reader);
    } catch (...) {
      sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    exec_on(reader, "COMMIT");
  } catch (...) {
    give_back();
    throw;
  }
  give_back();
}

}  // namespace norvale

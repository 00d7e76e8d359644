#include "service/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace norvale {

namespace fs = std::filesystem;

namespace {

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

bool sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

std::string backup_database(const fs::path& database, const fs::path& target) {
  std::error_code ec;
  if (!fs::is_regular_file(database, ec)) return "找不到数据库 " + database.string();
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) return "目标文件夹不存在: " + folder.string();
  if (fs::equivalent(database, target, ec)) return "备份文件不能是数据库本身";

  // The source is opened read-write without CREATE: a WAL file's readers need its -shm index,
  // which a read-only connection could not create when the service is not running.
  Connection source;
  if (sqlite3_open_v2(database.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return "无法打开数据库 " + database.string() + ": " + source.error();
  }
  sqlite3_busy_timeout(source.db, 5000);

  fs::path temporary = target;
  temporary += ".tmp-" + std::to_string(::getpid());
  fs::remove(temporary, ec);
  auto fail = [&](const std::string& message) {
    fs::remove(temporary, ec);
    return message;
  };
  {
    Connection copy;
    if (sqlite3_open_v2(temporary.c_str(), &copy.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      return fail("无法创建 " + temporary.string() + ": " + copy.error());
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup) return fail("复制数据库时出错: " + copy.error());
    // All pages in one step: the copy is the snapshot of one read transaction, and in WAL mode
    // that read never blocks the service's writes. A busy or locked step is tried again.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 100; ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return fail("复制数据库时出错: " + std::string(sqlite3_errstr(rc)));
    if (finished != SQLITE_OK)
      return fail("复制数据库时出错: " + std::string(sqlite3_errstr(finished)));
    // The copy carries the source's WAL mark; as a rollback-journal file it is one self-contained
    // file that opens without -wal/-shm beside it (the service turns WAL on again at its start).
    if (sqlite3_exec(copy.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      return fail("复制数据库时出错: " + copy.error());
    }
  }
  if (!sync_path(temporary, O_RDONLY)) return fail("无法写入 " + temporary.string());
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, ec);
  fs::rename(temporary, target, ec);
  if (ec) return fail("无法写入 " + target.string() + ": " + ec.message());
  sync_path(folder, O_RDONLY | O_DIRECTORY);
  return "";
}

}  // namespace norvale

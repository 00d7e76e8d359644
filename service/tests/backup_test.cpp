// `norvale-data-service backup FILE`: a copy taken while the service writes restores into a
// service that answers every write acknowledged before the copy began.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

// Builds a finance sync push of one income record and an empty deleted list. The caller passes i +
// 1 as the amount, so a writer's first record carries 1, not 0.
Json finance_push(const std::string& id, int amount) {
  return {{"records",
           {{{"id", id},
             {"date", "2026-10-01"},
             {"kind", "income"},
             {"item", "网费收入"},
             {"amount", amount}}}},
          {"deleted", Json::array()}};
}

std::string integrity(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return answer;
}

TEST(BackupTest, ACopyTakenDuringAWriteBurstRestoresEveryAcknowledgedRecord) {
  TempDir live, copies, restored;
  ServiceProcess service(live.path());
  Client client(service.port(), sign_in(service.port(), "admin", kOwnerPassword));

  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  // Three writers each copy the signed-in client and number their ids per writer, so ids never
  // collide: writer 2's fourth push is fr_2_3.
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      Client writer = client;
      for (int i = 0; !stop; ++i) {
        std::string id = "fr_" + std::to_string(w) + "_" + std::to_string(i);
        Reply reply = writer.post("/api/sync/finance", finance_push(id, i + 1));
        // Only a 200 whose body says ok counts as acknowledged. Other replies are dropped, and the
        // test asserts nothing about them.
        if (reply.status == 200 && reply.json.is_object() && reply.json.value("ok", false)) {
          std::lock_guard<std::mutex> lock(mutex);
          acknowledged.insert(id);
        }
      }
    });
  }
  // Returns a copy taken under the lock, so the main thread can read sizes and snapshots while the
  // writers keep inserting.
  auto acknowledged_now = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return acknowledged;
  };
  while (acknowledged_now().size() < 100)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Every id in this snapshot was acknowledged before the backup command started. These are the
  // ids the restored copy must hold.
  const std::set<std::string> before = acknowledged_now();
  const fs::path file = copies.path() / "norvale-backup.db";
  std::string output;
  int status = run_binary({"backup", file.string(), "--data", live.path().string()}, &output);
  const size_t during = acknowledged_now().size();
  // The burst goes on after the copy, so the copy was taken while the service wrote.
  while (acknowledged_now().size() < during + 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  for (auto& t : writers) t.join();
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find(file.string()), std::string::npos) << output;
  // Only the copy itself may remain in the target folder.
  for (const auto& entry : fs::directory_iterator(copies.path())) {
    EXPECT_EQ(entry.path().filename(), "norvale-backup.db") << "left behind: " << entry.path();
  }
  EXPECT_EQ(integrity(file), "ok");

  // The copy goes into an empty folder under the name the service opens, and a second service
  // starts on it.
  fs::copy_file(file, restored.path() / "norvale.db");
  ServiceProcess again(restored.path());
  Client reader(again.port(), sign_in(again.port(), "admin", kOwnerPassword));
  std::set<std::string> stored;
  for (const auto& record : reader.get("/api/finance").json) stored.insert(record.value("id", ""));
  for (const auto& id : before) EXPECT_TRUE(stored.count(id)) << id << " lost in the backup";
  // At least 20 writes were acknowledged after the backup returned, so the restored set is smaller
  // than the full one. acknowledged is read here without the lock because every writer has already
  // joined.
  EXPECT_LT(stored.size(), acknowledged.size());  // later writes are not in it
}

TEST(BackupTest, AMissingDatabaseOrFolderFailsAndWritesNothing) {
  TempDir empty, copies;
  struct Case {
    fs::path data, file;
  };
  const Case cases[] = {
      {empty.path() / "nothing-here", copies.path() / "a.db"},  // no data folder
      {empty.path(), copies.path() / "b.db"},                   // a folder without a database
      {empty.path(), copies.path() / "no-folder" / "c.db"},     // no folder for the copy
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(run_binary({"backup", c.file.string(), "--data", c.data.string()}, &output), 1)
        << c.file;
    EXPECT_NE(output.find("备份失败"), std::string::npos) << output;
  }
  // The failed attempt must not create the missing data folder.
  EXPECT_FALSE(fs::exists(empty.path() / "nothing-here"));
  EXPECT_TRUE(fs::is_empty(copies.path()));
  EXPECT_TRUE(fs::is_empty(empty.path()));
  // Without a target file the command exits with 2, distinct from the 1 of a failed backup.
  EXPECT_EQ(run_binary({"backup"}), 2);
}

}  // namespace
}  // namespace norvale::testing

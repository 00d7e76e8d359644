// Writes committed together: each keeps its own outcome, and one that fails takes back only its
// own changes. Reads see what is committed, without waiting for a write in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service/database.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

void insert(sqlite3* db, const std::string& id) {
  Statement(db, "INSERT INTO shared_entries (key, value) VALUES (?1, 'x')").bind(1, id).run();
}

std::vector<std::string> keys(Database& database) {
  std::vector<std::string> out;
  database.read([&](sqlite3* db) {
    Statement st(db, "SELECT key FROM shared_entries ORDER BY key");
    while (st.step()) out.push_back(st.text(0));
  });
  return out;
}

TEST(DatabaseTest, WritesWaitingTogetherKeepTheirOwnOutcome) {
  TempDir dir;
  Database database(dir.path() / "test.db");
  std::atomic<int> entered{0};
  // The first write holds the connection until the others are waiting behind it, so that they
  // are committed as one group.
  std::thread first([&] {
    database.transaction([&](sqlite3* db) {
      insert(db, "a");
      while (entered.load() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<std::thread> others;
  std::vector<std::string> outcome(6);
  for (int i = 0; i < 6; ++i) {
    others.emplace_back([&, i] {
      ++entered;
      try {
        database.transaction([&](sqlite3* db) {
          insert(db, "w" + std::to_string(i));
          if (i % 2) throw std::runtime_error("refused " + std::to_string(i));
        });
        outcome[static_cast<size_t>(i)] = "kept";
      } catch (const std::runtime_error& e) {
        outcome[static_cast<size_t>(i)] = e.what();
      }
    });
  }
  first.join();
  for (auto& t : others) t.join();
  EXPECT_EQ(outcome, (std::vector<std::string>{"kept", "refused 1", "kept", "refused 3", "kept",
                                               "refused 5"}));
  EXPECT_EQ(keys(database), (std::vector<std::string>{"a", "w0", "w2", "w4"}));
  // A write alone after them still commits and counts.
  const auto before = database.version();
  database.transaction([](sqlite3* db) { insert(db, "z"); });
  EXPECT_EQ(database.version(), before + 1);
  EXPECT_THROW(database.transaction([](sqlite3* db) {
    insert(db, "y");
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  EXPECT_EQ(keys(database).back(), "z");
}

TEST(DatabaseTest, AReadDuringAWriteSeesWhatIsCommittedWithoutWaitingForIt) {
  TempDir dir;
  Database database(dir.path() / "test.db");
  database.transaction([](sqlite3* db) { insert(db, "a"); });
  // A read made while a write holds the connection, after the write's change: it answers at
  // once, with the data as committed before the write.
  std::vector<std::string> seen;
  database.transaction([&](sqlite3* db) {
    insert(db, "b");
    std::thread reader([&] { seen = keys(database); });
    reader.join();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
  EXPECT_EQ(keys(database), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace norvale::testing

// Load generator for the data service: concurrent clients on loopback, printing requests per
// second and p50/p99 latency, and beside each scenario the floor it is measured against and the
// ratio. Run through service/bench/run.sh, which starts a fresh service.
// Scenarios: GET /api/employees (2,000 records) and GET /api/finance (25,000 records, three years
// of one venue) against the same answer bytes served from memory by a bare cpp-httplib server in
// this program, with the bytes on the wire plain, compressed and as "not modified", and the
// first read after a write; a kept-alive connection's small requests; POST /api/sync/finance (500
// changed records per push) against the same records written straight into an SQLite file in one
// transaction with the service's settings; 1-record pushes; GET /api/schedules (66,000 cells:
// 60 employees over 1,100 days); the schedule export of one month (2,000 rows).
//   norvale-service-bench PORT PASSWORD [--clients N] [--seconds S]
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
  size_t requests = 0, failures = 0;
  double seconds = 0;
  std::vector<double> latencies_ms;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Runs `request` from `clients` threads for `seconds`; each thread keeps one connection.
template <class Request>
Figures run(int port, int clients, double seconds, Request request, bool keep_alive = true) {
  Figures figures;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(keep_alive);
      // As browsers do: a request's head and body go out at once, not held back for an ack.
      client.set_tcp_nodelay(true);
      // Answers are taken as they travel; a scenario that wants them compressed asks for it.
      client.set_decompress(false);
      client.set_read_timeout(60, 0);
      std::vector<double> mine;
      size_t failures = 0;
      for (int i = 0; !stop; ++i) {
        auto begin = Clock::now();
        bool ok = request(client, c, i);
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (!ok) ++failures;
      }
      std::lock_guard<std::mutex> lock(mutex);
      figures.latencies_ms.insert(figures.latencies_ms.end(), mine.begin(), mine.end());
      figures.failures += failures;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.requests = figures.latencies_ms.size();
  return figures;
}

// `count` consecutive dates (YYYY-MM-DD) from the given day on.
std::vector<std::string> dates_from(int year, int month, int day, int count) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    out.push_back(text);
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int length = month == 2 && leap ? 29 : lengths[month - 1];
    if (++day > length) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  return out;
}

double rate(const Figures& f) {
  return f.seconds > 0 ? static_cast<double>(f.requests) / f.seconds : 0;
}

void print(const char* name, const Figures& f) {
  std::printf("%-52s %7zu requests  %8.1f req/s  p50 %7.2f ms  p99 %7.2f ms  failures %zu\n", name,
              f.requests, rate(f), percentile(f.latencies_ms, 0.50),
              percentile(f.latencies_ms, 0.99), f.failures);
}

// A scenario beside its floor: both lines, then how many times the floor's rate is the
// scenario's (1.0: as fast as the floor).
void print_against(const char* name, const Figures& f, const char* floor_name, const Figures& floor) {
  print(name, f);
  print(floor_name, floor);
  std::printf("%-52s ratio %.2f× the floor (req/s), p50 %.2f×\n", "", rate(floor) / rate(f),
              percentile(f.latencies_ms, 0.5) / std::max(percentile(floor.latencies_ms, 0.5), 1e-6));
}

// A bare cpp-httplib server in this process answering every GET with the given bytes: the floor
// of a list answer (no sign-in, no database, no serialising).
class MemoryServer {
 public:
  explicit MemoryServer(std::string body) : body_(std::move(body)) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/json; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~MemoryServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Milliseconds `work` takes, p50 of `rounds`.
double median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto begin = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  return percentile(times, 0.5);
}

// A list read against its floor, then its bytes on the wire plain, with gzip and as "not
// modified", and the first read after a write (the answer made anew).
bool list_scenario(int port, int clients, double seconds, const httplib::Headers& auth,
                   const std::string& path, const char* name, size_t min_bytes,
                   const std::function<void()>& write) {
  httplib::Client one("127.0.0.1", port);
  one.set_decompress(false);
  one.set_tcp_nodelay(true);
  one.set_read_timeout(120, 0);
  auto plain = one.Get(path, auth);
  if (!plain || plain->status != 200 || plain->body.size() < min_bytes) {
    std::fprintf(stderr, "%s: no list\n", path.c_str());
    return false;
  }
  Figures service = run(port, clients, seconds, [&](httplib::Client& client, int, int) {
    auto res = client.Get(path, auth);
    return res && res->status == 200 && res->body.size() >= min_bytes;
  });
  Figures floor;
  {
    MemoryServer memory(plain->body);
    floor = run(memory.port(), clients, seconds, [&](httplib::Client& client, int, int) {
      auto res = client.Get(path);
      return res && res->status == 200 && res->body.size() >= min_bytes;
    });
  }
  print_against(name, service, "  the same bytes from memory (bare cpp-httplib)", floor);

  httplib::Headers gzip = auth;
  gzip.emplace("Accept-Encoding", "gzip");
  auto packed = one.Get(path, gzip);
  httplib::Headers conditional = auth;
  conditional.emplace("If-None-Match", plain->get_header_value("ETag"));
  auto unchanged = one.Get(path, conditional);
  std::printf("%-52s plain %zu bytes, gzip %zu bytes (%.1f×), not modified: status %d, %zu bytes\n",
              "  on the wire", plain->body.size(), packed ? packed->body.size() : 0,
              packed && !packed->body.empty()
                  ? static_cast<double>(plain->body.size()) / static_cast<double>(packed->body.size())
                  : 0.0,
              unchanged ? unchanged->status : 0, unchanged ? unchanged->body.size() : 0);
  Figures gzipped = run(port, clients, seconds, [&](httplib::Client& client, int, int) {
    auto res = client.Get(path, gzip);
    return res && res->status == 200 && res->get_header_value("Content-Encoding") == "gzip";
  });
  print("  … with Accept-Encoding: gzip", gzipped);
  Figures not_modified = run(port, clients, seconds, [&](httplib::Client& client, int, int) {
    auto res = client.Get(path, conditional);
    return res && res->status == 304;
  });
  print("  … with a matching If-None-Match (304)", not_modified);
  const double fresh = median_ms(15, [&] {
    write();
    auto res = one.Get(path, auth);
    if (!res || res->status != 200) std::fprintf(stderr, "%s: read after a write failed\n", path.c_str());
  });
  const double write_only = median_ms(15, write);
  std::printf("%-52s p50 %.2f ms (a write and the read: %.2f ms, the write alone: %.2f ms)\n",
              "  first read after a write", fresh - write_only, fresh, write_only);
  return service.failures + floor.failures + gzipped.failures + not_modified.failures == 0;
}

// Writes `versions` of records (id, JSON text), one after the other, the way a push stores
// them — one transaction, prepared statements, the service's journal settings — into an SQLite
// file of its own: the floor of a push. With `ledger`, the file has the ledger's schema as the service keeps it (the index of
// the records by date, the operation log) and each record is written as the ledger's rules
// want: its stored version read, the record stored, a log row with both versions; the last
// version is stored first, untimed, so that every timed write changes every record.
using Rows = std::vector<std::pair<std::string, std::string>>;
double direct_sqlite_ms(const std::filesystem::path& file, const std::vector<Rows>& versions,
                        int rounds, bool ledger) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  auto exec = [&](const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "floor: %s\n", error ? error : "?");
    }
    sqlite3_free(error);
  };
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  exec("CREATE TABLE IF NOT EXISTS records (collection TEXT NOT NULL, id TEXT NOT NULL,"
       " body TEXT NOT NULL, PRIMARY KEY (collection, id))");
  if (ledger) {
    exec("CREATE INDEX IF NOT EXISTS records_finance_by_date ON records (collection, (CASE "
         "json_type(body, '$.date') WHEN 'text' THEN substr(json_extract(body, '$.date'), 1, 10) "
         "ELSE '' END)) WHERE collection = 'finance'");
    exec("CREATE TABLE IF NOT EXISTS finance_log (id INTEGER PRIMARY KEY AUTOINCREMENT,"
         " time TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT NOT NULL,"
         " action TEXT NOT NULL, record_id TEXT NOT NULL, before_json TEXT NOT NULL,"
         " after_json TEXT NOT NULL)");
  }
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* log = nullptr;
  sqlite3_prepare_v2(db, "SELECT body FROM records WHERE collection = 'finance' AND id = ?1", -1,
                     &get, nullptr);
  sqlite3_prepare_v2(db,
                     ledger ? "INSERT INTO records (collection, id, body) VALUES ('finance', ?1, ?2)"
                              " ON CONFLICT (collection, id) DO UPDATE SET body = excluded.body"
                            : "INSERT OR REPLACE INTO records (collection, id, body) VALUES "
                              "('finance', ?1, ?2)",
                     -1, &put, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO finance_log (time, user_id, user_name, action, record_id,"
                     " before_json, after_json) VALUES ('2026/10/1 12:00:00', 'u_admin', '老板',"
                     " ?1, ?2, ?3, ?4)",
                     -1, &log, nullptr);
  size_t round = 0;
  auto write = [&] {
    const Rows& records = versions[round++ % versions.size()];
    exec("BEGIN IMMEDIATE");
    for (const auto& [id, body] : records) {
      std::string before = "null";
      if (ledger) {
        sqlite3_bind_text(get, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        if (sqlite3_step(get) == SQLITE_ROW) {
          before.assign(reinterpret_cast<const char*>(sqlite3_column_text(get, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(get, 0)));
        }
        sqlite3_reset(get);
      }
      sqlite3_bind_text(put, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      sqlite3_bind_text(put, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
      if (sqlite3_step(put) != SQLITE_DONE) std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
      sqlite3_reset(put);
      if (ledger) {
        sqlite3_bind_text(log, 1, before == "null" ? "新增" : "修改", -1, SQLITE_STATIC);
        sqlite3_bind_text(log, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(log, 3, before.data(), static_cast<int>(before.size()), SQLITE_STATIC);
        sqlite3_bind_text(log, 4, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
        if (sqlite3_step(log) != SQLITE_DONE) std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(log);
      }
    }
    exec("COMMIT");
  };
  if (ledger) {
    round = versions.size() - 1;
    write();
  }
  const double ms = median_ms(rounds, write);
  sqlite3_finalize(get);
  sqlite3_finalize(put);
  sqlite3_finalize(log);
  sqlite3_close(db);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: norvale-service-bench PORT PASSWORD [--clients N] [--seconds S]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  std::string password = argv[2];
  int clients = 8;
  double seconds = 10;
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--clients") clients = std::atoi(argv[i + 1]);
    if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
  }

  httplib::Client setup("127.0.0.1", port);
  setup.set_read_timeout(120, 0);
  setup.set_tcp_nodelay(true);
  auto login =
      setup.Post("/api/auth/login", Json({{"username", "admin"}, {"password", password}}).dump(),
                 "application/json");
  if (!login || login->status != 200) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  std::string token = Json::parse(login->body).value("token", "");
  httplib::Headers auth = {{"Authorization", "Bearer " + token}};

  Json employees = Json::array();
  for (int i = 0; i < 2000; ++i) {
    employees.push_back({{"id", "e_bench_" + std::to_string(i)},
                         {"code", "NV" + std::to_string(1000 + i)},
                         {"name", "员工" + std::to_string(i)},
                         {"post", "网管"},
                         {"dept", "技术部"},
                         {"store", i % 2 ? "s2" : "s1"},
                         {"hireDate", "2025-03-01"},
                         {"baseSalary", 4500},
                         {"phone", "13800000000"},
                         {"status", "在职"},
                         {"note", ""}});
  }
  auto seeded = setup.Post("/api/sync/employees", auth,
                           Json({{"employees", employees}, {"deleted", Json::array()}}).dump(),
                           "application/json");
  if (!seeded || seeded->status != 200) {
    std::fprintf(stderr, "could not store the 2,000 employees\n");
    return 1;
  }

  std::printf("data service on 127.0.0.1:%d, %d concurrent clients, %.0f s per scenario\n", port,
              clients, seconds);
  // A write elsewhere, for the first read after a write.
  int writes = 0;
  auto touch = [&] {
    Json record = {{"id", "fr_touch"}, {"date", "2026-10-01"}, {"kind", "income"},
                   {"item", "网费收入"}, {"amount", 1 + (++writes % 2)}, {"account", "company"}};
    setup.Post("/api/sync/finance", auth,
               Json({{"records", Json::array({record})}, {"deleted", Json::array()}}).dump(),
               "application/json");
  };
  bool lists_ok = list_scenario(port, clients, seconds, auth, "/api/employees",
                                "GET /api/employees (2,000 records)", 100000, touch);

  // Small requests on one kept-alive connection, and on a new connection each.
  Figures kept = run(port, 1, seconds / 2, [&](httplib::Client& client, int, int) {
    auto res = client.Get("/api/health");
    return res && res->status == 200;
  });
  Figures fresh_connections = run(port, 1, seconds / 2, [&](httplib::Client& client, int, int) {
    auto res = client.Get("/api/health");
    return res && res->status == 200;
  }, false);
  print("GET /api/health, 1 client, one kept-alive connection", kept);
  print("  … a new connection for each request", fresh_connections);

  // Three years of one venue's ledger, stored through /sync/finance in batches of 1,000.
  constexpr int kLedgerRecords = 25000;
  const char* items[][3] = {{"income", "", "网费收入"},
                            {"income", "", "商品收入"},
                            {"expense", "固定运营", "电费"},
                            {"expense", "人力成本", "员工工资"},
                            {"expense", "商品采购", "商品进货"}};
  for (int start = 0; start < kLedgerRecords; start += 1000) {
    Json records = Json::array();
    for (int i = start; i < start + 1000 && i < kLedgerRecords; ++i) {
      const auto& kind = items[i % 5];
      int day = i * 1095 / kLedgerRecords;  // 0 … 1094
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2024 + day / 365, day % 365 / 31 + 1,
                    day % 31 % 28 + 1);
      Json record = {{"id", "fr_ledger_" + std::to_string(i)},
                     {"date", date},
                     {"kind", kind[0]},
                     {"item", kind[2]},
                     {"amount", (1000 + (i * 37) % 100000) / 100.0},  // exact to the fen
                     {"account", "company"},
                     {"note", "第 " + std::to_string(i) + " 笔"}};
      if (*kind[1]) record["category"] = kind[1];
      records.push_back(record);
    }
    auto stored = setup.Post("/api/sync/finance", auth,
                             Json({{"records", records}, {"deleted", Json::array()}}).dump(),
                             "application/json");
    if (!stored || stored->status != 200 ||
        Json::parse(stored->body).value("upserted", 0) != static_cast<int>(records.size())) {
      std::fprintf(stderr, "could not store the ledger: %s\n", stored ? stored->body.c_str() : "");
      return 1;
    }
  }
  lists_ok = list_scenario(port, clients, seconds, auth, "/api/finance",
                           "GET /api/finance (25,000 records)", 2500000, touch) &&
             lists_ok;

  // Each client sends its own queue of 500 finance records, as the sync engine does, in two
  // alternating versions: every push changes (and logs) all 500 records, as unchanged records
  // are not written again.
  std::vector<std::string> bodies(static_cast<size_t>(clients) * 2);
  for (int c = 0; c < clients; ++c) {
    for (int version = 0; version < 2; ++version) {
      Json records = Json::array();
      for (int i = 0; i < 500; ++i) {
        records.push_back(
            {{"id", "fr_bench_" + std::to_string(c) + "_" + std::to_string(i)},
             {"date", "2026-10-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)},
             {"kind", i % 3 ? "expense" : "income"},
             {"category", "固定运营"},
             {"item", "电费"},
             {"amount", 100 + i + version},
             {"account", "company"},
             {"note", "bench"}});
      }
      bodies[static_cast<size_t>(c * 2 + version)] =
          Json({{"records", records}, {"deleted", Json::array()}}).dump();
    }
  }
  Figures sync = run(port, clients, seconds, [&](httplib::Client& client, int c, int i) {
    auto res = client.Post("/api/sync/finance", auth, bodies[static_cast<size_t>(c * 2 + i % 2)],
                           "application/json");
    return res && res->status == 200 && Json::parse(res->body).value("upserted", 0) == 500;
  });
  print("POST /api/sync/finance (500 records)", sync);
  {
    // The floor: the same 500 records, written by one writer at a time as the service's one
    // connection does, so the push's p50 with 8 clients waiting is compared with 1 writer's time.
    // Two floors: the bare rows, and the rows with what the ledger keeps for each of them (its
    // date index, the stored version read, the operation log's row), alternating between the two
    // versions as the pushes do.
    Rows rows, other_rows;
    const Json first_push = Json::parse(bodies[0]), second_push = Json::parse(bodies[1]);
    for (const auto& record : first_push["records"]) {
      rows.emplace_back(record["id"].get<std::string>(), record.dump());
    }
    for (const auto& record : second_push["records"]) {
      other_rows.emplace_back(record["id"].get<std::string>(), record.dump());
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("norvale-bench-floor-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const double floor_ms = direct_sqlite_ms(folder / "floor.db", {rows}, 40, false);
    const double ledger_floor_ms =
        direct_sqlite_ms(folder / "ledger.db", {rows, other_rows}, 40, true);
    std::filesystem::remove_all(folder);
    Figures alone = run(port, 1, seconds, [&](httplib::Client& client, int, int i) {
      auto res = client.Post("/api/sync/finance", auth, bodies[static_cast<size_t>(i % 2)],
                             "application/json");
      return res && res->status == 200;
    });
    print("  … 1 client", alone);
    // The same push again and again: every record is found unchanged and nothing is written,
    // so this is what receiving, parsing, checking and answering a push costs without its writes.
    Figures unchanged = run(port, 1, seconds, [&](httplib::Client& client, int, int) {
      auto res = client.Post("/api/sync/finance", auth, bodies[0], "application/json");
      return res && res->status == 200;
    });
    print("  … 1 client, nothing changed (no writes)", unchanged);
    std::printf("%-52s p50 %.2f ms; 1 client's push p50 is %.2f× it\n",
                "  500 records straight into SQLite, one transaction", floor_ms,
                percentile(alone.latencies_ms, 0.5) / floor_ms);
    std::printf("%-52s p50 %.2f ms; 1 client's push p50 is %.2f× it\n",
                "  … with the ledger's date index and log rows", ledger_floor_ms,
                percentile(alone.latencies_ms, 0.5) / ledger_floor_ms);
    std::printf("%-52s p50 %.2f× the bare transaction\n", "  … nothing changed",
                percentile(unchanged.latencies_ms, 0.5) / floor_ms);
    sync.failures += alone.failures + unchanged.failures;
  }

  // One record per push, as a cashier's PC sends its own changes.
  Figures small = run(port, clients, seconds, [&](httplib::Client& client, int c, int i) {
    Json record = {{"id", "fr_small_" + std::to_string(c)}, {"date", "2026-10-02"},
                   {"kind", "income"}, {"item", "网费收入"}, {"amount", 10 + i % 2},
                   {"account", "company"}};
    auto res = client.Post("/api/sync/finance", auth,
                           Json({{"records", Json::array({record})}, {"deleted", Json::array()}}).dump(),
                           "application/json");
    return res && res->status == 200;
  });
  print("POST /api/sync/finance (1 record)", small);

  // Three years of one venue's schedule: 60 employees × 1,100 days, stored through
  // /sync/schedules in batches of 2,000 cells.
  constexpr int kStaff = 60, kDays = 1100;
  const std::vector<std::string> days = dates_from(2024, 1, 1, kDays);
  const char* shifts[] = {"morning", "middle", "night", "off"};
  auto seed_start = Clock::now();
  Json batch = Json::array();
  size_t stored_cells = 0;
  for (int d = 0; d < kDays; ++d) {
    for (int e = 0; e < kStaff; ++e) {
      batch.push_back({{"employeeId", "e_bench_" + std::to_string(e)},
                       {"date", days[static_cast<size_t>(d)]},
                       {"shift", shifts[(d + e) % 4]}});
      if (batch.size() < 2000 && !(d == kDays - 1 && e == kStaff - 1)) continue;
      auto stored = setup.Post("/api/sync/schedules", auth,
                               Json({{"items", batch}, {"deleted", Json::array()}}).dump(),
                               "application/json");
      if (!stored || stored->status != 200 ||
          Json::parse(stored->body).value("upserted", 0) != static_cast<int>(batch.size())) {
        std::fprintf(stderr, "could not store the schedule: %s\n",
                     stored ? stored->body.c_str() : "");
        return 1;
      }
      stored_cells += batch.size();
      batch = Json::array();
    }
  }
  std::printf("stored %zu schedule cells through /api/sync/schedules in %.1f s\n", stored_cells,
              std::chrono::duration<double>(Clock::now() - seed_start).count());
  auto schedule_list = [&](httplib::Client& client, int, int) {
    auto res = client.Get("/api/schedules", auth);
    return res && res->status == 200 && res->body.size() > 3000000;
  };
  Figures schedule_one = run(port, 1, seconds, schedule_list);
  print("GET /api/schedules (66,000 cells), 1 client", schedule_one);
  Figures schedule_many = run(port, clients, seconds, schedule_list);
  print("GET /api/schedules (66,000 cells)", schedule_many);
  Figures month_export = run(port, 1, seconds, [&](httplib::Client& client, int, int) {
    auto res = client.Get("/api/export/schedule.xlsx?month=2026-10", auth);
    return res && res->status == 200 && res->body.size() > 1000;
  });
  print("GET /api/export/schedule.xlsx (2,000 rows), 1 client", month_export);
  return lists_ok && kept.failures + fresh_connections.failures + sync.failures + small.failures +
                            schedule_one.failures + schedule_many.failures +
                            month_export.failures ==
                        0
             ? 0
             : 1;
}

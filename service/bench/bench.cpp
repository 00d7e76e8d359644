// Load generator for the data service: concurrent clients on loopback, printing requests per
// second and p50/p99 latency. Run through service/bench/run.sh, which starts a fresh service.
// Scenarios: GET /api/employees (2,000 records), GET /api/finance (25,000 records, three years
// of one venue), POST /api/sync/finance (500 changed records per push), GET /api/schedules
// (66,000 cells: 60 employees over 1,100 days), the schedule export of one month (2,000 rows).
//   norvale-service-bench PORT PASSWORD [--clients N] [--seconds S]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
Figures run(int port, int clients, double seconds, Request request) {
  Figures figures;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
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

void print(const char* name, const Figures& f) {
  std::printf("%-44s %7zu requests  %8.1f req/s  p50 %7.2f ms  p99 %7.2f ms  failures %zu\n", name,
              f.requests, static_cast<double>(f.requests) / f.seconds,
              percentile(f.latencies_ms, 0.50), percentile(f.latencies_ms, 0.99), f.failures);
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
  Figures list = run(port, clients, seconds, [&](httplib::Client& client, int, int) {
    auto res = client.Get("/api/employees", auth);
    return res && res->status == 200 && res->body.size() > 100000;
  });
  print("GET /api/employees (2,000 records)", list);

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
  Figures ledger = run(port, clients, seconds, [&](httplib::Client& client, int, int) {
    auto res = client.Get("/api/finance", auth);
    return res && res->status == 200 && res->body.size() > 2500000;
  });
  print("GET /api/finance (25,000 records)", ledger);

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
  return list.failures + ledger.failures + sync.failures + schedule_one.failures +
                     schedule_many.failures + month_export.failures ==
                 0
             ? 0
             : 1;
}

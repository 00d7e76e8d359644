// What anyone on the venue's network can send the data service without bringing it down:
// bodies too large for their resource, chunked or compressed, heads too long, dozens of slow or
// idle connections, and a data folder on a full disk. Against the real binary on loopback, with
// raw sockets for what no ordinary client sends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long milliseconds_since(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// One connection from a chosen loopback address (127.0.0.x), written to and read byte for byte.
class Raw {
 public:
  explicit Raw(int port, const char* from = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    timeval wait{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  }
  ~Raw() {
    if (fd_ >= 0) close(fd_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }

  // Sends all of `data`; false when the service stopped taking it.
  bool send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Whether something came back (an answer, or the end of the connection).
  bool answered() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  // Sends `body` in pieces of `piece` bytes (as chunks when `chunked`), up to `most` bytes in
  // all, and stops as soon as the service answers. Answers how many bytes were sent.
  size_t stream(size_t most, bool chunked, size_t piece = 64 * 1024) {
    const std::string data(piece, ' ');
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece);
    const std::string chunk = chunked ? size_line + data + "\r\n" : data;
    size_t sent = 0;
    while (sent < most && !answered()) {
      if (!send(chunk)) break;
      sent += piece;
    }
    if (chunked && sent >= most) send("0\r\n\r\n");
    return sent;
  }

  // The answer: status (0 without one), body and its JSON, read for up to `wait`.
  Reply answer(std::chrono::milliseconds wait = 20s) {
    std::string text;
    const auto until = Clock::now() + wait;
    for (;;) {
      size_t head_end = text.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        size_t length = 0;
        std::string head = text.substr(0, head_end);
        for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t at = head.find("content-length:");
        if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
        if (text.size() >= head_end + 4 + length) break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[16384];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    Reply reply;
    size_t head_end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return reply;
    reply.status = std::atoi(text.c_str() + 9);
    reply.body = text.substr(head_end + 4);
    reply.json = Json::parse(reply.body, nullptr, false);
    return reply;
  }

  // Whether the service closes the connection within `wait` (what it sends is dropped).
  bool closed_within(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string head(const std::string& method, const std::string& path,
                 const std::vector<std::string>& fields) {
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& field : fields) out += field + "\r\n";
  return out + "\r\n";
}

// A supplier of exactly `size` bytes as JSON: {"name":"n","note":"xxx…"}.
std::string record_of(size_t size) {
  return "{\"name\":\"n\",\"note\":\"" + std::string(size - 22, 'x') + "\"}";
}

// The most memory the process has held so far, in KB (VmHWM).
long peak_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<ServiceProcess>(dir.path());
    token = sign_in(service->port(), "admin", kOwnerPassword);
    ASSERT_FALSE(token.empty());
  }
  int port() const { return service->port(); }

  TempDir dir;
  std::unique_ptr<ServiceProcess> service;
  std::string token;
};

TEST_F(LimitsTest, BodiesAreSizedByResourceAndTheTokenIsCheckedBeforeTheBodyIsRead) {
  struct Case {
    const char* what;
    const char* path;
    const char* authorization;  // "owner": the owner's token
    size_t size;                // declared in Content-Length
    bool send_all;              // else only the first 64 KB are sent
    int status;
    const char* error;  // nullptr: ok
  };
  const Case cases[] = {
      {"sign-in within its 4 KB", "/api/auth/login", "", 60, true, 200, "账号或密码错误"},
      {"sign-in above 4 KB", "/api/auth/login", "", 5000, false, 413,
       "请求内容过大（此处最多 4 KB）"},
      {"63 MB to the health check", "/api/health", "", 63u << 20, false, 413,
       "请求内容过大（此处最多 4 KB）"},
      {"63 MB to a page file", "/index.html", "", 63u << 20, false, 413,
       "请求内容过大（此处最多 4 KB）"},
      {"a record without a token", "/api/suppliers", "", 100000, false, 401, "未登录，请先登录"},
      {"a push with a token that signs in no one", "/api/sync/finance", "Bearer 0123", 30u << 20,
       false, 401, "登录已失效，请重新登录"},
      {"a record above 512 KB", "/api/suppliers", "owner", 600000, false, 413,
       "请求内容过大（此处最多 512 KB）"},
      {"a record above 256 KB", "/api/suppliers", "owner", 300000, true, 413,
       "单条记录过大（最多 256 KB）"},
      {"a record of 200 KB", "/api/suppliers", "owner", 200000, true, 200, nullptr},
      {"a push above 32 MB", "/api/sync/finance", "owner", 40u << 20, false, 413,
       "请求内容过大（此处最多 32 MB）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw raw(port());
    ASSERT_TRUE(raw.connected());
    std::vector<std::string> fields = {"Content-Type: application/json",
                                       "Content-Length: " + std::to_string(c.size)};
    std::string authorization = c.authorization;
    if (authorization == "owner") authorization = "Bearer " + token;
    if (!authorization.empty()) fields.push_back("Authorization: " + authorization);
    raw.send(head("POST", c.path, fields));
    if (c.send_all) {
      std::string body = c.size == 60 ? Json{{"username", "nobody"}, {"password", "wrong"}}.dump()
                                      : record_of(c.size);
      body.resize(c.size, ' ');
      raw.send(body);
    } else {
      raw.stream(64 * 1024, false);
    }
    Reply reply = raw.answer();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.json["ok"], false);
      EXPECT_EQ(reply.json["error"], c.error);
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
    }
  }

  // A push takes far more than a record: 40 suppliers of 100 KB each (4 MB) are stored.
  Client owner(port(), token);
  Json suppliers = Json::array();
  for (int i = 0; i < 40; ++i) {
    suppliers.push_back({{"id", "sup_" + std::to_string(i)},
                         {"name", "供应商"},
                         {"note", std::string(100000, 'n')}});
  }
  Reply push = owner.post("/api/sync/purchase", {{"suppliers", suppliers}});
  EXPECT_EQ(push.json["ok"], true) << push.body.substr(0, 300);
  EXPECT_EQ(push.json["upserted"], 40);
  // One record above 256 KB in a push is refused alone; the rest of the push is stored.
  suppliers = {{{"id", "sup_small"}, {"name", "小"}},
               {{"id", "sup_huge"}, {"name", "大"}, {"note", std::string(300000, 'h')}}};
  Reply huge = owner.post("/api/sync/purchase", {{"suppliers", suppliers}});
  EXPECT_EQ(huge.status, 200) << huge.body.substr(0, 300);
  EXPECT_EQ(huge.json["ok"], true);
  EXPECT_EQ(huge.json["refused"], Json::array({"sup_huge"}));
  EXPECT_EQ(owner.get("/api/suppliers").json.size(),
            42u);  // the 40, the 200 KB record, the small one
  // The books judge their records themselves: the same there.
  Json records = {{{"id", "fr_small"},
                   {"date", "2026-05-01"},
                   {"kind", "expense"},
                   {"category", "固定运营"},
                   {"item", "水费"},
                   {"amount", 12.5},
                   {"account", "company"}},
                  {{"id", "fr_huge"},
                   {"date", "2026-05-01"},
                   {"kind", "expense"},
                   {"category", "固定运营"},
                   {"item", "水费"},
                   {"amount", 1},
                   {"account", "company"},
                   {"note", std::string(300000, 'h')}}};
  Reply books = owner.post("/api/sync/finance", {{"records", records}, {"deleted", Json::array()}});
  EXPECT_EQ(books.json["ok"], true) << books.body.substr(0, 300);
  EXPECT_EQ(books.json["refused"], Json::array({"fr_huge"})) << books.body.substr(0, 300);
  EXPECT_EQ(owner.get("/api/finance").json.size(), 1u);
  EXPECT_EQ(owner.get("/api/health").status, 200);
}

TEST_F(LimitsTest, ChunkedCompressedAndOversizedRequestsAreRefusedWithBoundedMemory) {
  const pid_t pid = service->pid();
  const long start_kb = peak_kb(pid);
  ASSERT_GT(start_kb, 0);
  const std::string bearer = "Authorization: Bearer " + token;

  // Three 63 MB bodies at once, without a token.
  std::vector<std::thread> senders;
  std::atomic<int> refused{0};
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      Raw raw(port());
      raw.send(head("POST", "/api/health", {"Content-Length: " + std::to_string(63u << 20)}));
      raw.stream(63u << 20, false);
      Reply reply = raw.answer();
      if (reply.status == 413) ++refused;
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(refused, 3);

  struct Case {
    const char* what;
    std::vector<std::string> fields;
    std::string path;
    int status;
    const char* error;
  };
  // 256 MB of zeros, gzip-compressed to a few hundred KB.
  std::string bomb;
  {
    httplib::detail::gzip_compressor gzip;
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 256; ++i) {
      gzip.compress(zeros.data(), zeros.size(), i == 255, [&](const char* data, size_t n) {
        bomb.append(data, n);
        return true;
      });
    }
  }
  ASSERT_LT(bomb.size(), 1u << 20);
  const std::string bomb_length = "Content-Length: " + std::to_string(bomb.size());
  const Case cases[] = {
      {"300 MB in chunks without a token",
       {"Transfer-Encoding: chunked"},
       "/api/health",
       413,
       "请求内容过大（此处最多 4 KB）"},
      {"gzip to the sign-in",
       {"Content-Encoding: gzip", bomb_length},
       "/api/auth/login",
       415,
       "请求内容不能压缩（Content-Encoding）"},
      {"gzip to a push",
       {"Content-Encoding: gzip", bomb_length, bearer},
       "/api/sync/finance",
       415,
       "请求内容不能压缩（Content-Encoding）"},
      {"deflate to a push",
       {"Content-Encoding: deflate", bomb_length, bearer},
       "/api/sync/finance",
       415,
       "请求内容不能压缩（Content-Encoding）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw raw(port());
    raw.send(head("POST", c.path, c.fields));
    if (c.fields[0].find("chunked") != std::string::npos) {
      raw.stream(300u << 20, true);
    } else {
      raw.send(bomb);
    }
    Reply reply = raw.answer();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.json["error"], c.error);
  }

  // Heads: 50,000 header lines, one header line of 1 MB, a request line of 1 MB.
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "50,000 header lines" : "a header line of 1 MB");
    Raw raw(port());
    raw.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    if (kind == 0) {
      for (int i = 0; i < 50000 && !raw.answered(); ++i) {
        if (!raw.send("X-Filler-" + std::to_string(i) + ": x\r\n")) break;
      }
    } else {
      raw.send("X-Long: ");
      raw.stream(1u << 20, false, 4096);
    }
    Reply reply = raw.answer();
    EXPECT_EQ(reply.status, 431) << reply.body;
    EXPECT_EQ(reply.json["error"], "请求头过大（最多 100 行、32 KB）");
  }
  {
    Raw raw(port());
    raw.send("GET /");
    raw.stream(1u << 20, false, 4096);
    EXPECT_TRUE(raw.closed_within(10s));
  }
  const long open_kb = peak_kb(pid);
  // Nothing of the above was read beyond a few KB (what this guards against: 2.5 GB for
  // one 63 MB body).
  EXPECT_LT(open_kb - start_kb, 64 * 1024) << "peak " << start_kb << " KB → " << open_kb << " KB";

  // A signed-in push in chunks is read up to its 32 MB and refused there.
  {
    Raw raw(port());
    raw.send(head("POST", "/api/sync/finance",
                  {"Transfer-Encoding: chunked", "Content-Type: application/json", bearer}));
    size_t sent = raw.stream(300u << 20, true);
    Reply reply = raw.answer();
    EXPECT_EQ(reply.status, 413) << reply.body;
    EXPECT_EQ(reply.json["error"], "请求内容过大（此处最多 32 MB）");
    EXPECT_LT(sent, 64u << 20);
  }
  const long end_kb = peak_kb(pid);
  EXPECT_LT(end_kb - start_kb, 256 * 1024) << "peak " << start_kb << " KB → " << end_kb << " KB";
  std::printf(
      "[limits] peak memory: %ld KB at start, %ld KB after the open attacks, %ld KB after "
      "the signed-in chunked push\n",
      start_kb, open_kb, end_kb);

  // Within its limits, a chunked body is taken as any other.
  httplib::Client client("127.0.0.1", port());
  auto result = client.Post(
      "/api/auth/login",
      [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          std::string body = Json{{"username", "admin"}, {"password", kOwnerPassword}}.dump();
          sink.write(body.data(), body.size());
        }
        sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(Json::parse(result->body, nullptr, false)["ok"], true) << result->body;
  EXPECT_EQ(Client(port()).get("/api/health").status, 200);
}

TEST_F(LimitsTest, SixtyFourSlowConnectionsFromOneAddressHoldUpNoOtherClient) {
  // 64 connections from 127.0.0.2 that send half a head; 8 idle kept-alive ones from 127.0.0.3.
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<Raw>(port(), "127.0.0.2"));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n");
  }
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<Raw>(port(), "127.0.0.3"));
    idle.back()->send(head("GET", "/api/health", {}));
    EXPECT_EQ(idle.back()->answer().status, 200);
  }
  std::this_thread::sleep_for(300ms);

  // Another client, and the idle ones' own address, are answered at once.
  long slowest = 0;
  for (int round = 0; round < 3; ++round) {
    for (const char* from : {"127.0.0.1", "127.0.0.3"}) {
      const auto start = Clock::now();
      Raw raw(port(), from);
      const std::string body = Json{{"username", "admin"}, {"password", "wrong-password"}}.dump();
      raw.send(head("POST", "/api/auth/login",
                    {"Content-Type: application/json",
                     "Content-Length: " + std::to_string(body.size())}) +
               body);
      Reply reply = raw.answer(5s);
      const long took = milliseconds_since(start);
      slowest = std::max(slowest, took);
      EXPECT_EQ(reply.status, 200) << from;
      EXPECT_LT(took, 1000) << from;
    }
    const auto start = Clock::now();
    EXPECT_EQ(Client(port()).get("/api/health").status, 200);
    EXPECT_LT(milliseconds_since(start), 1000);
  }
  std::printf("[limits] slowest answer beside 64 slow and 8 idle connections: %ld ms\n", slowest);

  // Above 32 connections from one address, the service answers 503 and closes.
  int turned_away = 0, timed_out = 0;
  for (auto& connection : slow) {
    Reply reply = connection->answer(15s);
    if (reply.status == 503) {
      ++turned_away;
      EXPECT_EQ(reply.json["error"], "来自此地址的连接过多，请稍后重试");
    } else {
      // The others never finished their heads: answered 408 after 5 seconds.
      EXPECT_EQ(reply.status, 408) << reply.body;
      EXPECT_EQ(reply.json["error"], "请求头接收超时");
      ++timed_out;
    }
  }
  EXPECT_EQ(turned_away, 64 - 32);
  EXPECT_EQ(timed_out, 32);

  // A head sent a line a second is cut at 5 seconds however often it sends.
  Raw trickle(port(), "127.0.0.4");
  const auto trickle_start = Clock::now();
  trickle.send("POST /api/auth/login HTTP/1.1\r\n");
  Reply cut;
  for (int i = 0; i < 20 && cut.status == 0; ++i) {
    trickle.send("X-Line-" + std::to_string(i) + ": 1\r\n");
    if (trickle.answered())
      cut = trickle.answer(1s);
    else
      std::this_thread::sleep_for(1s);
  }
  EXPECT_EQ(cut.status, 408);
  EXPECT_EQ(cut.json["error"], "请求头接收超时");
  EXPECT_GE(milliseconds_since(trickle_start), 4000);
  EXPECT_LT(milliseconds_since(trickle_start), 15000);

  // Kept-alive connections are closed after 3 idle seconds.
  for (auto& connection : idle) EXPECT_TRUE(connection->closed_within(10s));
  EXPECT_EQ(Client(port()).get("/api/health").status, 200);
}

// ---- a full disk ----

// A small tmpfs at `dir`, in a mount namespace of this thread's own (so that nothing outside the
// test sees it). Answers why not, when it cannot.
std::string mount_small_disk(const fs::path& dir, size_t bytes) {
  if (unshare(CLONE_NEWNS) != 0) {
    return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mount --make-rprivate /: ") + std::strerror(errno);
  }
  std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return std::string("mount -t tmpfs: ") + std::strerror(errno);
  }
  return "";
}

// Writes a file until the disk holds no more.
void fill_disk(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  const std::string block(64 * 1024, '\0');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

TEST(LimitsFullDisk, WritesAnswerAClearMessageWhileSignInAndReadsKeepWorking) {
  TempDir base;
  const fs::path disk = base.path() / "disk";
  fs::create_directories(disk);
  const std::string why = mount_small_disk(disk, 8u << 20);
  if (!why.empty()) {
    GTEST_SKIP() << "needs a small tmpfs in a private mount namespace (root, or CAP_SYS_ADMIN), "
                    "which this machine does not allow: "
                 << why;
  }
  struct Unmount {
    fs::path dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{disk};
  const fs::path data = disk / "data";
  const Json big = {{"id", "sup_big"}, {"name", "大"}, {"note", std::string(200000, 'b')}};
  auto expect_disk_full = [](const Reply& reply) {
    EXPECT_EQ(reply.status, 507) << reply.body.substr(0, 300);
    ASSERT_TRUE(reply.json.is_object());
    EXPECT_EQ(reply.json.value("ok", Json()), false);
    EXPECT_EQ(reply.json.value("error", Json()), "数据服务磁盘已满，请清理空间后重试");
  };

  auto service = std::make_unique<ServiceProcess>(data);
  EXPECT_NE(service->output().find("所在磁盘可用空间"), std::string::npos) << service->output();
  const std::string before = sign_in(service->port(), "admin", kOwnerPassword);
  Client owner(service->port(), before);
  ASSERT_EQ(owner.post("/api/suppliers", {{"id", "sup_kept"}, {"name", "供应商"}}).json["ok"],
            true);

  // The disk fills up while the service runs.
  fill_disk(disk / "filler");
  expect_disk_full(owner.post("/api/suppliers", big));
  expect_disk_full(owner.post("/api/sync/purchase", {{"suppliers", {big}}}));
  EXPECT_EQ(owner.get("/api/suppliers").json.size(), 1u);
  const std::string during = sign_in(service->port(), "admin", kOwnerPassword);
  ASSERT_FALSE(during.empty());
  EXPECT_EQ(Client(service->port(), during).get("/api/suppliers").status, 200);

  // A start on the full disk serves read-only and says why.
  service->stop();
  service = std::make_unique<ServiceProcess>(data);
  const std::string said = service->output();
  EXPECT_NE(said.find("所在磁盘可用空间"), std::string::npos) << said;
  EXPECT_NE(said.find("磁盘已满"), std::string::npos) << said;
  EXPECT_NE(said.find("以只读方式启动"), std::string::npos) << said;
  owner = Client(service->port(), before);
  EXPECT_EQ(owner.get("/api/suppliers").json.size(), 1u);
  expect_disk_full(owner.post("/api/suppliers", {{"name", "新供应商"}}));
  // Sign-in works (the session is kept in memory), and so does signing out of it.
  const std::string read_only = sign_in(service->port(), "admin", kOwnerPassword);
  ASSERT_FALSE(read_only.empty());
  Client reader(service->port(), read_only);
  EXPECT_EQ(reader.get("/api/suppliers").json.size(), 1u);
  EXPECT_EQ(reader.post("/api/auth/logout", Json::object()).json["ok"], true);
  EXPECT_EQ(reader.get("/api/suppliers").status, 401);
  const std::string in_memory = sign_in(service->port(), "admin", kOwnerPassword);
  ASSERT_FALSE(in_memory.empty());

  // With room again, a restart writes as before and nothing stored was lost.
  fs::remove(disk / "filler");
  service->stop();
  service = std::make_unique<ServiceProcess>(data);
  EXPECT_EQ(service->output().find("只读"), std::string::npos) << service->output();
  owner = Client(service->port(), before);
  EXPECT_EQ(owner.post("/api/suppliers", big).json["ok"], true);
  EXPECT_EQ(owner.get("/api/suppliers").json.size(), 2u);
  // A session kept in memory ends with the service that kept it.
  EXPECT_EQ(Client(service->port(), in_memory).get("/api/suppliers").status, 401);
  service->stop();
}

}  // namespace
}  // namespace norvale::testing

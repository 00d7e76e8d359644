#include "host/delivery/loopback_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using testing::connect_loopback;
using testing::exchange;
using testing::read_until_close;
using testing::ScratchFolder;
using ::testing::StartsWith;
using testing::write_all;
namespace fs = std::filesystem;

const std::string kIndex = "<!DOCTYPE html><title>诺维电竞仪表盘</title>";

std::string answer(int status, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
         "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\nConnection: "
         "close\r\n\r\n" +
         body;
}

uint16_t port_of(const std::string& address) {
  EXPECT_THAT(address, StartsWith("http://127.0.0.1:"));
  return static_cast<uint16_t>(std::stoi(address.substr(std::string("http://127.0.0.1:").size())));
}

// A cache folder with a build in it, served over loopback.
class LoopbackServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_all(folder_ / "index.html", kIndex);
    write_all(folder_ / "assets" / "x.js", "export {};");
    write_all(folder_ / "Index-AB.JS", "js");
    write_all(folder_ / "font.woff", "woff");
    write_all(folder_ / "a.MJS", "m");
    write_all(folder_ / "s.css", "c");
    write_all(folder_ / "m.json", "{}");
    write_all(folder_ / "i.svg", "<svg/>");
    write_all(folder_ / "p.png", std::string("\x89PNG\r\n\x1a\n\0bin", 12));
    write_all(folder_ / "q.JPEG", "j");
    write_all(folder_ / "r.jpg", "j");
    write_all(folder_ / "f.ico", "i");
    write_all(folder_ / "w.woff2", "w");
    auto started = start_loopback_service(folder_.path());
    ASSERT_TRUE(started.ok()) << started.error();
    port_ = port_of(started.value());
  }

  std::string get(const std::string& request) { return exchange(port_, request); }

  ScratchFolder folder_;
  uint16_t port_ = 0;
};

TEST_F(LoopbackServiceTest, ServesFilesWithTheirTypesAndTheStartPageForEverythingElse) {
  const std::string html = "text/html; charset=utf-8";
  const std::string js = "application/javascript; charset=utf-8";
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", answer(200, html, kIndex)},
      {"GET /index.html HTTP/1.1\r\n\r\n", answer(200, html, kIndex)},
      {"GET /assets/x.js?v=1#top HTTP/1.1\r\n\r\n", answer(200, js, "export {};")},
      {"GET /assets/x.js#a?b HTTP/1.1\r\n\r\n", answer(200, js, "export {};")},
      {"GET ///assets//x.js HTTP/1.1\r\n\r\n", answer(200, js, "export {};")},
      {"GET /settings/users HTTP/1.1\r\n\r\n", answer(200, html, kIndex)},
      {"GET /assets HTTP/1.1\r\n\r\n", answer(200, html, kIndex)},         // a folder
      {"GET /assets/x%2Ejs HTTP/1.1\r\n\r\n", answer(200, html, kIndex)},  // no decoding
      {"GET /?page=1 HTTP/1.1\r\n\r\n", answer(200, html, kIndex)},
      {"GET\r\n\r\n", answer(200, html, kIndex)},
      {"POST /assets/x.js HTTP/1.1\r\nContent-Length: 0\r\n\r\n", answer(200, js, "export {};")},
      {"GET /Index-AB.JS HTTP/1.1\r\n\r\n", answer(200, js, "js")},
      {"GET /a.MJS HTTP/1.1\r\n\r\n", answer(200, js, "m")},
      {"GET /font.woff HTTP/1.1\r\n\r\n", answer(200, "application/octet-stream", "woff")},
      {"GET /s.css HTTP/1.1\r\n\r\n", answer(200, "text/css; charset=utf-8", "c")},
      {"GET /m.json HTTP/1.1\r\n\r\n", answer(200, "application/json; charset=utf-8", "{}")},
      {"GET /i.svg HTTP/1.1\r\n\r\n", answer(200, "image/svg+xml", "<svg/>")},
      {"GET /p.png HTTP/1.1\r\n\r\n",
       answer(200, "image/png", std::string("\x89PNG\r\n\x1a\n\0bin", 12))},
      {"GET /q.JPEG HTTP/1.1\r\n\r\n", answer(200, "image/jpeg", "j")},
      {"GET /r.jpg HTTP/1.1\r\n\r\n", answer(200, "image/jpeg", "j")},
      {"GET /f.ico HTTP/1.1\r\n\r\n", answer(200, "image/x-icon", "i")},
      {"GET /w.woff2 HTTP/1.1\r\n\r\n", answer(200, "font/woff2", "w")},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(get(request), expected) << request;
  }
}

TEST_F(LoopbackServiceTest, RefusesPathsThatLeaveTheFolder) {
  write_all(folder_.path().parent_path() / "secret.txt", "secret");
  const auto forbidden = answer(403, "text/plain", "forbidden");
  for (const char* target :
       {"/../secret.txt", "/assets/../index.html", "/..", "/a..b.js", "/C:/Windows/win.ini",
        "/c:secret.txt", "/%2e%2e/..?x", "/\\etc/passwd", "//\\etc/passwd"}) {
    EXPECT_EQ(get(std::string("GET ") + target + " HTTP/1.1\r\n\r\n"), forbidden) << target;
  }
}

TEST_F(LoopbackServiceTest, NotFoundOnceTheStartPageIsGone) {
  fs::remove(folder_ / "index.html");
  const auto not_found = answer(404, "text/plain", "not found");
  EXPECT_EQ(get("GET /settings HTTP/1.1\r\n\r\n"), not_found);
  EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), not_found);
  EXPECT_EQ(get("GET /assets/x.js HTTP/1.1\r\n\r\n"),
            answer(200, "application/javascript; charset=utf-8", "export {};"));
  // Files replaced on disk are served as they are now.
  write_all(folder_ / "index.html", "new page");
  EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), answer(200, "text/html; charset=utf-8", "new page"));
}

TEST_F(LoopbackServiceTest, SilentConnectionIsClosedUnansweredAndBlocksNoOne) {
  // One client connects and sends nothing; another is answered all the same.
  const int idle = connect_loopback(port_);
  ASSERT_GE(idle, 0);
  EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), answer(200, "text/html; charset=utf-8", kIndex));
  EXPECT_EQ(get("GET /s.css HTTP/1.1\r\n\r\n"), answer(200, "text/css; charset=utf-8", "c"));
  ::close(idle);

  // A client that hangs up without a request gets no answer.
  const int quiet = connect_loopback(port_);
  ASSERT_GE(quiet, 0);
  ::shutdown(quiet, SHUT_WR);
  EXPECT_EQ(read_until_close(quiet), "");
  ::close(quiet);
}

TEST(LoopbackService, PrefersPort17650AndFallsBackWhenItIsTaken) {
  ScratchFolder folder;
  write_all(folder / "index.html", kIndex);

  // Hold 17650 with a listener of our own (if someone else already holds it, so much the better).
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;  // earlier tests may leave connections of 17650 in TIME_WAIT
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kLoopbackPreferredPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool held = ::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::listen(holder, 4) == 0;
  const auto started = start_loopback_service(folder.path());
  ::close(holder);
  ASSERT_TRUE(started.ok()) << started.error();
  const uint16_t port = port_of(started.value());
  EXPECT_NE(port, kLoopbackPreferredPort) << (held ? "held by this test" : "held by another");
  EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n"),
            answer(200, "text/html; charset=utf-8", kIndex));

  // Free again: the next service takes it (unless another program grabbed it meanwhile).
  const auto second = start_loopback_service(folder.path());
  ASSERT_TRUE(second.ok()) << second.error();
  if (port_of(second.value()) != kLoopbackPreferredPort) {
    EXPECT_GE(connect_loopback(kLoopbackPreferredPort), 0) << "17650 was free but not taken";
  }
}

TEST(LoopbackService, ServesTheBuildTheCacheNamesAtEachRequest) {
  ScratchFolder cache;
  for (const std::string id : {"b1", "b2"}) {
    write_all(cache / "builds" / id / "index.html", "<script src=\"./index-" + id + ".js\">");
    write_all(cache / "builds" / id / ("index-" + id + ".js"), id);
  }
  write_all(cache / "current.txt", "b1");
  const auto started = start_loopback_service(cache.path());
  ASSERT_TRUE(started.ok()) << started.error();
  const uint16_t port = port_of(started.value());
  const std::string js = "application/javascript; charset=utf-8";
  EXPECT_EQ(exchange(port, "GET /index-b1.js HTTP/1.1\r\n\r\n"), answer(200, js, "b1"));
  write_all(cache / "current.txt", "b2");
  EXPECT_EQ(exchange(port, "GET /index-b2.js HTTP/1.1\r\n\r\n"), answer(200, js, "b2"));
  // Cleared while serving: "not found" until the next start.
  fs::remove_all(cache.path());
  EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n"), answer(404, "text/plain", "not found"));
}

TEST(LoopbackService, RefusesAFolderWithoutStartPage) {
  ScratchFolder folder;
  EXPECT_EQ(start_loopback_service(folder.path()).error(),
            folder.path().string() + " 里没有 index.html");
}

}  // namespace
}  // namespace norvale

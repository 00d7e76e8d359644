/*
 * Tests the delivery HTTP client in three layers. split_base_address turns an http or https
 * address into host, port and scheme. parse_http_response frames a raw byte string by
 * Content-Length, chunked transfer or connection close, with an optional cap on the body. http_get
 * talks to a RawHttpServer over loopback, either plain or over TLS. The server records each
 * request head, so tests can compare the exact bytes sent, and it serves scripted replies that
 * stall, trickle or keep sending, to test timeouts and early stops. The TLS tests trust a
 * self-signed certificate by pointing SSL_CERT_FILE at its PEM file.
 */
#include "host/delivery/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using testing::RawHttpServer;
using testing::RawReply;
using testing::RefusingPort;
using ::testing::StartsWith;

// The default port follows the scheme, 80 or 443. A leading plus on the port is accepted, 0 and
// 65535 are both in range, and any path after the authority is dropped.
TEST(SplitBaseAddress, HostAndPort) {
  struct Case {
    const char* address;
    const char* host;
    uint16_t port;
    bool https;
  };
  const Case cases[] = {
      {"http://10.0.0.2:8911/api", "10.0.0.2", 8911, false},
      {"http://10.0.0.2", "10.0.0.2", 80, false},
      {"https://10.0.0.2", "10.0.0.2", 443, true},
      {"https://data.example:+8443/x/y", "data.example", 8443, true},
      {"http://localhost:0", "localhost", 0, false},
      {"http://a:65535", "a", 65535, false},
  };
  for (const auto& c : cases) {
    const auto endpoint = split_base_address(c.address);
    ASSERT_TRUE(endpoint.ok()) << c.address << " → " << endpoint.error();
    EXPECT_EQ(endpoint.value().host, c.host) << c.address;
    EXPECT_EQ(endpoint.value().port, c.port) << c.address;
    EXPECT_EQ(endpoint.value().https, c.https) << c.address;
  }
}

TEST(SplitBaseAddress, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.2:8911", "地址格式不对: 10.0.0.2:8911"},
      {"HTTP://10.0.0.2", "地址格式不对: HTTP://10.0.0.2"},
      {"", "地址格式不对: "},
      {"http://10.0.0.2:80a", "端口不对: 80a"},
      {"http://10.0.0.2:65536/api", "端口不对: 65536"},
      {"http://10.0.0.2:", "端口不对: "},
      {"http://a:1:2", "端口不对: 1:2"},
      {"http://:8911", "地址里没有主机名"},
      {"https://", "地址里没有主机名"},
      {"http:///api", "地址里没有主机名"},
  };
  for (const auto& [address, error] : cases) {
    const auto endpoint = split_base_address(address);
    ASSERT_FALSE(endpoint.ok()) << address;
    EXPECT_EQ(endpoint.error(), error);
  }
}

// Header names match case-insensitively, and values are trimmed of spaces and tabs. A
// Content-Length that is not plain digits, is negative, or is too large is ignored, and the body
// runs to the end of the input. With repeated lengths the first one wins, so 1 gives "a". Chunked
// in any case anywhere in Transfer-Encoding overrides Content-Length and drops extensions and
// trailers. A 304 has no body whatever its length says. A status that is missing, not numeric or
// above 65535 becomes 0 rather than an error.
TEST(ParseHttpResponse, StatusAndBody) {
  struct Case {
    std::string raw;
    uint16_t status;
    std::string body;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 5\r\n\r\nhello world", 200, "hello"},
      {"HTTP/1.1 200 OK\r\ncontent-length:\t3 \r\n\r\nhello", 200, "hel"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello!", 200, "hello!"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nhello!", 200, "hello!"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nab", 200, "ab"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 100\r\n\r\nab", 200, "a"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
       "1;ext=1\r\n!\r\nA\r\n0123456789\r\n0\r\nX-Trailer: y\r\n\r\nignored",
       200, "hello!0123456789"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 1\r\n\r\n"
       "2\r\nab\r\n0\r\n\r\n",
       200, "ab"},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 304, ""},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 1\r\n\r\nab", 200, "ab"},
      {"HTTP/1.1 200 OK\r\n\r\nno length\r\n\r\nsecond part", 200, "no length\r\n\r\nsecond part"},
      {"HTTP/1.1 abc\r\n\r\nx", 0, "x"},
      {"HTTP/1.1\r\n\r\n", 0, ""},
      {"HTTP/1.1    404    Not Found\r\n\r\n", 404, ""},
      {"HTTP/1.1 70000 Big\r\n\r\n", 0, ""},
      {"HTTP/1.1 2\xff\xfe OK\r\n\r\nbin\xff", 0, "bin\xff"},
  };
  for (const auto& c : cases) {
    const auto response = parse_http_response(c.raw);
    ASSERT_TRUE(response.ok()) << c.raw;
    EXPECT_EQ(response.value().status, c.status) << c.raw;
    EXPECT_EQ(response.value().body, c.body) << c.raw;
  }
  // Bare LF line ends never count as the end of the head, so all three inputs fail the same way.
  for (const char* raw : {"", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "HTTP/1.1 200 OK\n\nx"}) {
    EXPECT_EQ(parse_http_response(raw).error(), "响应格式异常（找不到头部结束标记）") << raw;
  }
  // header() returns the first matching value, trimmed, and an empty string when the header is
  // absent.
  const auto headers = parse_http_response(
      "HTTP/1.1 200 OK\r\nX-Build-Signature:  c2ln \r\nx-build-signature: 2\r\n\r\n");
  EXPECT_EQ(headers.value().header("x-BUILD-signature"), "c2ln");
  EXPECT_EQ(headers.value().header("X-Other"), "");
}

// A body that ends before its framing says, or that grows past the cap, is an error.
TEST(ParseHttpResponse, IncompleteOrTooLargeBodies) {
  // The incomplete errors quote the expected and received counts: 100 against 5, and with
  // duplicate lengths the first again decides, 100 against 2. Chunked input is incomplete until
  // both the zero chunk and the closing blank line arrive. Data not followed by CRLF, a size that
  // is not hex, or a signed size is malformed. The cap applies to a declared length before any
  // body arrives (6 > 5), to unframed bodies, and to chunked totals as they grow (3 + 3 > 5). A
  // 70000-byte head with no end marker is reported as too long rather than as missing its end.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    std::string raw;
    size_t max_body;
    std::string error;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello", SIZE_MAX,
       "响应不完整（应有 100 字节，只收到 5 字节）"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Length: 1\r\n\r\nab", SIZE_MAX,
       "响应不完整（应有 100 字节，只收到 2 字节）"},
      {chunked + "5\r\nhel", SIZE_MAX, "响应不完整（分块传输中途断开）"},
      {chunked + "5\r\nhello\r\n", SIZE_MAX, "响应不完整（分块传输中途断开）"},
      {chunked + "5\r\nhello\r\n0\r\n", SIZE_MAX, "响应不完整（分块传输中途断开）"},
      {chunked + "5\r\nhelloXX0\r\n\r\n", SIZE_MAX, "响应格式异常（分块长度不对）"},
      {chunked + "zz\r\n", SIZE_MAX, "响应格式异常（分块长度不对）"},
      {chunked + "-1\r\n", SIZE_MAX, "响应格式异常（分块长度不对）"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", 5, "响应内容超过上限（5 字节）"},
      {"HTTP/1.1 200 OK\r\n\r\nsix b.", 5, "响应内容超过上限（5 字节）"},
      {chunked + "3\r\nabc\r\n3\r\n", 5, "响应内容超过上限（5 字节）"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a'), SIZE_MAX, "响应格式异常（头部过长）"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_http_response(c.raw, c.max_body).error(), c.error) << c.raw.substr(0, 120);
  }
  // A body exactly as large as the cap is accepted.
  EXPECT_EQ(
      parse_http_response("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 5).value().body,
      "hello");
}

// A 200000-byte body with no Content-Length needs several reads and ends only when the server
// closes. The recorded head shows the exact request: Host with the port, the fixed User-Agent,
// Connection: close and Accept.
TEST(HttpGet, SendsExactlyTheRequestAndReadsUntilClose) {
  RawHttpServer server;
  const std::string body(200000, 'z');  // more than one read
  server.route("/api/client-version", RawReply{"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n" + body});
  const auto response = http_get("127.0.0.1", server.port(), "/api/client-version", 5);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response.value().status, 200);
  EXPECT_EQ(response.value().body, body);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /api/client-version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: norvale-dashboard/1.0.0\r\n"
                "Connection: close\r\nAccept: */*\r\n\r\n");
}

// A reply cut off inside the head and an empty reply both fail as a head with no end. A short body
// reports 1000 against 7.
TEST(HttpGet, ServerFaults) {
  RawHttpServer server;
  server.route("/early", RawReply{"HTTP/1.1 200 OK\r\nContent-Le"});
  server.route("/short", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial"});
  server.route("/nothing", RawReply{""});
  server.route("/missing", RawReply::http(404, "no", "Not Found"));

  EXPECT_EQ(http_get("127.0.0.1", server.port(), "/early", 5).error(),
            "响应格式异常（找不到头部结束标记）");
  EXPECT_EQ(http_get("127.0.0.1", server.port(), "/nothing", 5).error(),
            "响应格式异常（找不到头部结束标记）");
  EXPECT_EQ(http_get("127.0.0.1", server.port(), "/short", 5).error(),
            "响应不完整（应有 1000 字节，只收到 7 字节）");
  const auto missing = http_get("127.0.0.1", server.port(), "/missing", 5);
  ASSERT_TRUE(missing.ok());  // the caller decides what a status means
  EXPECT_EQ(missing.value().status, 404);
  EXPECT_EQ(missing.value().body, "no");
}

// A port that is bound but not listening gives the connect error with the system's text. A stalled
// server read with a limit of 1 ends in a read timeout.
TEST(HttpGet, RefusedConnectionAndSilentServer) {
  RefusingPort refusing;
  EXPECT_EQ(http_get("127.0.0.1", refusing.port(), "/", 5).error(), "连接失败: Connection refused");

  RawHttpServer server;
  server.route("/silent", RawReply{"", true});
  EXPECT_EQ(http_get("127.0.0.1", server.port(), "/silent", 1).error(),
            "读取响应失败: Connection timed out");
}

// A body that is complete by its length ends the read, even when the server keeps the connection.
TEST(HttpGet, StopsReadingAtTheEndOfTheBody) {
  // One GiB of filler follows "ok" on the same connection, so success shows the client stopped
  // after the two declared bytes instead of reading until close.
  RawHttpServer server;
  server.route("/kept-open", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 0,
                                      size_t{1} << 30});
  const auto response = http_get("127.0.0.1", server.port(), "/kept-open", 5);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response.value().body, "ok");
}

// The deadline bounds the whole request, however often the server sends a byte.
TEST(HttpGet, DeadlineBoundsTheWholeRequest) {
  // The trickle route sends one byte every 100 ms, so each single read is quick, yet the 700 ms
  // deadline still ends the request; the stalled route hits the same deadline. The call may
  // overrun the deadline by less than 500 ms. A deadline that has already passed fails at connect,
  // before any read.
  RawHttpServer server;
  server.route("/trickle", RawReply{RawReply::http(200, std::string(100, 'a')).bytes, false, 100});
  server.route("/silent", RawReply{"", true});
  for (const char* target : {"/trickle", "/silent"}) {
    HttpLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    const auto response = http_get("127.0.0.1", server.port(), target, 5, limits);
    EXPECT_EQ(response.error(), std::string("读取响应失败: ") + kDeadlinePassed) << target;
    EXPECT_LT(std::chrono::steady_clock::now() - limits.deadline, std::chrono::milliseconds(500));
  }
  HttpLimits passed;
  passed.deadline = std::chrono::steady_clock::now();
  EXPECT_EQ(http_get("127.0.0.1", server.port(), "/trickle", 5, passed).error(),
            std::string("连接失败: ") + kDeadlinePassed);
}

// "https://" addresses are reached over TLS with the server's certificate checked.
class HttpsTest : public ::testing::Test {
 protected:
  // SSL_CERT_FILE points the client's trust at the PEM file of trusted_.
  void SetUp() override { env_.set("SSL_CERT_FILE", trusted_.cert_file().string()); }

  testing::ScratchFolder folder_;
  testing::EnvOverride env_;
  testing::TestCertificate trusted_{folder_.path(), "IP:127.0.0.1,DNS:localhost"};
};

TEST_F(HttpsTest, SameRequestOverACheckedTlsConnection) {
  RawHttpServer server(&trusted_);
  server.route("/api/client-version", RawReply::http(200, "{\"ok\":true}"));
  const Endpoint endpoint{"127.0.0.1", server.port(), true};
  const auto response = http_get(endpoint, "/api/client-version", 5);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response.value().status, 200);
  EXPECT_EQ(response.value().body, "{\"ok\":true}");
  EXPECT_EQ(server.requests().at(0),
            "GET /api/client-version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: norvale-dashboard/1.0.0\r\n"
                "Connection: close\r\nAccept: */*\r\n\r\n");
}

TEST_F(HttpsTest, RefusesServersItCannotTrust) {
  testing::TestCertificate stranger(folder_.path(), "IP:127.0.0.1");
  testing::TestCertificate other_address(folder_.path(), "IP:127.0.0.2,DNS:localhost");
  env_.set("SSL_CERT_FILE", (folder_ / "both.pem").string());
  testing::write_all(folder_ / "both.pem", testing::read_all(trusted_.cert_file()) +
                                               testing::read_all(other_address.cert_file()));
  const std::pair<const testing::TestCertificate*, const char*> cases[] = {
      {&stranger, "安全连接失败: self-signed certificate"},
      {&other_address, "安全连接失败: IP address mismatch"},
  };
  for (const auto& [cert, error] : cases) {
    RawHttpServer server(cert);
    server.route("/x", RawReply::http(200, "secret"));
    EXPECT_EQ(http_get(Endpoint{"127.0.0.1", server.port(), true}, "/x", 5).error(), error);
    EXPECT_THAT(server.requests_after(1), ::testing::ElementsAre("<no TLS handshake>"));
  }
}

// An https endpoint pointed at a plain server sends a TLS handshake first, which that server
// cannot complete, so no GET ever appears in its record.
TEST_F(HttpsTest, NeverSendsTheRequestInTheClearToAnHttpsAddress) {
  RawHttpServer plain;
  plain.route("/x", RawReply::http(200, "ok"));
  const auto response = http_get(Endpoint{"127.0.0.1", plain.port(), true}, "/x", 1);
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(), StartsWith("安全连接失败: "));
  const auto seen = plain.requests_after(1);  // the server records the bytes on its own thread
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].find("GET"), std::string::npos);
  EXPECT_EQ(seen[0].at(0), '\x16');  // a TLS handshake record

  // The plain form stays plain.
  EXPECT_EQ(http_get(Endpoint{"127.0.0.1", plain.port(), false}, "/x", 5).value().body, "ok");
}

}  // namespace
}  // namespace norvale

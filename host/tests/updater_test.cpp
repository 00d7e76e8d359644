/*
 * Tests the update check against a raw HTTP server on loopback. Each test points the roaming
 * address file at the server, publishes a manifest and its assets, and runs check_for_update. It
 * then compares the returned status, the cache files (current.txt and builds/<id>) and the exact
 * request targets the server saw. The fixture redirects APPDATA, LOCALAPPDATA and the working
 * folder into a scratch folder, so the roaming config, the cache and any working-folder config all
 * stay inside the test. Failure tests install an old build first and check that it is still what
 * is served afterwards.
 */
#include "host/delivery/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/address_file.h"
#include "host/platform/paths.h"
#include "host/tests/delivery_test_support.h"
#include "host/tests/signing_key_support.h"

namespace norvale {
namespace {

using ::testing::ElementsAre;
using testing::EnvOverride;
using testing::RawHttpServer;
using testing::RawReply;
using testing::read_all;
using testing::RefusingPort;
using testing::ScratchFolder;
using ::testing::StartsWith;
using testing::WorkingFolder;
using testing::write_all;
namespace fs = std::filesystem;

// The script's digest prefix also appears in the build id and the script file name in manifest().
// Changing either body breaks the jsHash or cssHash checks in the tests that rely on them.
const std::string kJs = "console.log('诺维');\n";  // SHA-256 starts 82295aaf
const std::string kCss = "body{margin:0}\n";       // SHA-256 starts 6d606818

// "ok" must be the boolean true; false or the text "true" both skip the update.
nlohmann::json manifest() {
  return {{"ok", true},
          {"buildId", "20260928-1952-82295aaf"},
          {"notes", "修复报表"},
          {"js", "index-82295aaf.js"},
          {"css", "index-6d.css"},
          {"jsHash", "82295aaf"},
          {"cssHash", "6d606818"}};
}

// No request is ever made for index.html, so the updater writes this page itself from the
// manifest's file names. Without a style sheet, the link line is left out but its line break
// stays.
const char* kStartPage =
    "<!DOCTYPE html>\n"
    "<html lang=\"zh-CN\">\n"
    "<head>\n"
    "<meta charset=\"UTF-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
    "<title>诺维电竞仪表盘</title>\n"
    "<link rel=\"stylesheet\" href=\"./index-6d.css\">\n"
    "</head>\n"
    "<body>\n"
    "<div id=\"root\"></div>\n"
    "<script type=\"module\" src=\"./index-82295aaf.js\"></script>\n"
    "</body>\n"
    "</html>";

// A data service on loopback named by the roaming address file, and an empty cache.
class UpdaterTest : public ::testing::Test {
 public:
  // The roaming folder holds the address file and the local folder holds the cache, both under the
  // scratch root.
  void SetUp() override {
    env_.set("APPDATA", (root_ / "roaming").string());
    env_.set("LOCALAPPDATA", (root_ / "local").string());
    ASSERT_FALSE(fs::exists(*executable_dir() / kServerConfigFileName))
        << "a norvale-server.json beside the test program would hide the files of these tests";
    // The default base carries the /api path, and the manifest and asset routes all hang off it.
    point_at("http://127.0.0.1:" + std::to_string(server_.port()) + "/api");
  }

  // write_server_config writes the address file into the roaming folder; the SkipsWithTheReason
  // cases remove it from there.
  void point_at(const std::string& base) { ASSERT_TRUE(write_server_config(base).ok()); }

  // The manifest is routed, plus each asset that the manifest names as a string. A missing or
  // non-string js or css gets no route. A later route() for the same target replaces the earlier
  // one, which the failure cases use to swap in broken replies.
  void publish(const nlohmann::json& m, const std::string& js = kJs,
               const std::string& css = kCss) {
    server_.route("/api/client-version", RawReply::http(200, m.dump()));
    for (const auto& [key, body] : {std::pair{"js", js}, std::pair{"css", css}}) {
      if (m.contains(key) && m[key].is_string()) {
        server_.route("/api/client-asset/" + m[key].get<std::string>(), RawReply::http(200, body));
      }
    }
  }

  // The cache lives under LOCALAPPDATA, in the app folder's client subfolder.
  fs::path cache() const { return root_ / "local" / "诺维电竞仪表盘" / "client"; }
  // Build folders sit under the cache's builds folder, one per build id.
  fs::path build(const std::string& id = "20260928-1952-82295aaf") const {
    return build_folder(cache(), id);
  }

  // A check without built-in keys, so that these tests mean the same in a host built with one.
  static UpdateStatus check(const UpdateOptions& options = {}) { return check_for_update(options); }

  ScratchFolder root_;
  EnvOverride env_;
  // A config in this working folder takes precedence over the roaming one: an invalid file here
  // produces a JSON error even though the roaming file is valid.
  WorkingFolder cwd_{root_ / "cwd"};
  RawHttpServer server_;
};

TEST_F(UpdaterTest, DownloadsVerifiesAndInstallsANewBuild) {
  publish(manifest());
  const UpdateStatus status = check();
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
  EXPECT_EQ(status.current, "20260928-1952-82295aaf");
  EXPECT_EQ(status.latest, "20260928-1952-82295aaf");
  EXPECT_EQ(status.notes, "修复报表");

  // The page is generated, not downloaded; only the two assets are fetched.
  EXPECT_EQ(read_all(build() / "index.html"), kStartPage);
  EXPECT_EQ(read_all(cache() / "current.txt"), "20260928-1952-82295aaf");
  EXPECT_EQ(read_all(build() / "index-82295aaf.js"), kJs);
  EXPECT_EQ(read_all(build() / "index-6d.css"), kCss);
  EXPECT_EQ(current_build_folder(cache()), build());
  // The cache keeps one folder per build, and here there is only one.
  EXPECT_THAT(testing::folder_entries(cache() / "builds"), ElementsAre("20260928-1952-82295aaf"));
  EXPECT_THAT(server_.targets(),
              ElementsAre("/api/client-version", "/api/client-asset/index-82295aaf.js",
                          "/api/client-asset/index-6d.css"));
  // Request 1 is the script download; each request carries the User-Agent header.
  EXPECT_THAT(server_.requests().at(1),
              ::testing::HasSubstr("User-Agent: norvale-dashboard/1.0.0"));

  // The next check finds the cache up to date and downloads nothing.
  const UpdateStatus again = check();
  EXPECT_FALSE(again.updated);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.current, again.latest);
  // The first check made three requests; the second made only the manifest request, giving four.
  EXPECT_EQ(server_.requests().size(), 4u);

  // to_json writes the fields in this order: updated, current, latest, notes, error.
  EXPECT_EQ(to_json(status).dump(),
            R"({"updated":true,"current":"20260928-1952-82295aaf","latest":)"
            R"("20260928-1952-82295aaf","notes":"修复报表","error":""})");
}

TEST_F(UpdaterTest, HttpsAddressIsReachedOverTls) {
  testing::TestCertificate cert(root_.path(), "IP:127.0.0.1");
  env_.set("SSL_CERT_FILE", cert.cert_file().string());
  RawHttpServer tls_server(&cert);
  tls_server.route("/api/client-version", RawReply::http(200, manifest().dump()));
  tls_server.route("/api/client-asset/index-82295aaf.js", RawReply::http(200, kJs));
  tls_server.route("/api/client-asset/index-6d.css", RawReply::http(200, kCss));
  // This base has no /api path, yet the routes keep their /api prefix, and the check still reaches
  // them.
  point_at("https://127.0.0.1:" + std::to_string(tls_server.port()));
  const UpdateStatus status = check();
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
  EXPECT_EQ(read_all(build() / "index.html"), kStartPage);
}

TEST_F(UpdaterTest, CurrentBuildIsReadTrimmed) {
  // Spaces and the CRLF are trimmed. With the build complete and matching the manifest, only the
  // manifest is requested.
  write_all(cache() / "current.txt", "  20260928-1952-82295aaf\r\n");
  write_all(build() / "index.html", kStartPage);
  write_all(build() / "index-82295aaf.js", kJs);
  write_all(build() / "index-6d.css", kCss);
  publish(manifest());
  const UpdateStatus status = check();
  EXPECT_FALSE(status.updated);
  EXPECT_EQ(status.current, "20260928-1952-82295aaf");
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Without jsHash and cssHash the asset bodies are not checked, so any non-empty script is taken.
TEST_F(UpdaterTest, WithoutHashesOrStyleSheet) {
  auto m = manifest();
  m.erase("jsHash");
  m.erase("cssHash");
  publish(m, "anything at all", "x");
  EXPECT_TRUE(check().updated);
  EXPECT_EQ(read_all(build() / "index-82295aaf.js"), "anything at all");

  m = manifest();
  m["buildId"] = "b2";
  // A null css means no style sheet request, and no link tag in the generated page.
  m["css"] = nullptr;  // not a string: no style sheet
  publish(m);
  const UpdateStatus status = check();
  EXPECT_TRUE(status.updated) << status.error;
  std::string page = kStartPage;
  page.replace(page.find("<link"),
               std::string("<link rel=\"stylesheet\" href=\"./index-6d.css\">").size(), "");
  EXPECT_EQ(read_all(build("b2") / "index.html"), page);
  EXPECT_EQ(current_build_folder(cache()), build("b2"));
  // A blank line is left where the link tag was.
  EXPECT_NE(page.find("</title>\n\n</head>"), std::string::npos);
}

// Each case stops the check; the previous build (index.html, current.txt) stays in place.
TEST_F(UpdaterTest, FailuresLeaveThePreviousBuildServing) {
  // Each case sets up the server, then gives the expected error and the exact targets that may be
  // requested. The targets show how far the check got before it stopped.
  struct Case {
    const char* what;
    std::function<void(UpdaterTest&)> arrange;
    std::string error;
    std::vector<std::string> targets;  // requests the check may make
  };
  const std::string v = "/api/client-version";
  const std::string js = "/api/client-asset/index-82295aaf.js";
  const std::string css = "/api/client-asset/index-6d.css";
  const Case cases[] = {
      {"ok false",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["ok"] = false;
         t.publish(m);
       },
       "跳过更新（服务器未发布版本）",
       {v}},
      {"ok as text",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["ok"] = "true";
         t.publish(m);
       },
       "跳过更新（服务器未发布版本）",
       {v}},
      {"manifest status",
       [](UpdaterTest& t) {
         t.server_.route("/api/client-version", RawReply::http(503, "{}", "Unavailable"));
       },
       "跳过更新（服务器返回 503）",
       {v}},
      {"script name climbs out",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["js"] = "../x.js";
         t.publish(m);
       },
       "资源名不合法: ../x.js",
       {v}},
      {"script name without prefix",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["js"] = "main.js";
         t.publish(m);
       },
       "资源名不合法: main.js",
       {v}},
      {"style sheet name with a backslash",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["css"] = "index-a\\b.css";
         t.publish(m);
       },
       "资源名不合法: index-a\\b.css",
       {v, js}},
      {"name that would break the request line",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["js"] = "index-a\r\nX: y.js";
         t.publish(m);
       },
       "资源名不合法: index-a\r\nX: y.js",
       {v}},
      {"digest in capitals",
       [](UpdaterTest& t) {
         // The digest comparison is case-sensitive, so the uppercase form is a mismatch.
         auto m = manifest();
         m["jsHash"] = "82295AAF";
         t.publish(m);
       },
       "index-82295aaf.js 下载不完整（校验 82295aaf ≠ 82295AAF），本次跳过更新",
       {v, js}},
      {"style sheet cut short (Content-Length larger than the body)",
       [](UpdaterTest& t) {
         t.publish(manifest());
         t.server_.route("/api/client-asset/index-6d.css",
                         RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nbody{"});
       },
       "下载 index-6d.css 失败: 响应不完整（应有 15 字节，只收到 5 字节）",
       {v, js, css}},
      {"build identifier that would leave the builds folder",
       [](UpdaterTest& t) {
         auto m = manifest();
         m["buildId"] = "../../x";
         t.publish(m);
       },
       "版本号不合法: ../../x",
       {v}},
      {"no script",
       [](UpdaterTest& t) {
         auto m = manifest();
         m.erase("js");
         t.publish(m);
       },
       "跳过更新（清单里没有脚本文件）",
       {v}},
      {"asset missing",
       [](UpdaterTest& t) {
         t.publish(manifest());
         t.server_.route("/api/client-asset/index-82295aaf.js", RawReply::http(404, "no"));
       },
       "下载 index-82295aaf.js 失败（HTTP 404）",
       {v, js}},
      {"asset empty",
       [](UpdaterTest& t) { t.publish(manifest(), ""); },
       "下载 index-82295aaf.js 失败（HTTP 200）",
       {v, js}},
      {"server closes early",
       [](UpdaterTest& t) {
         t.publish(manifest());
         t.server_.route("/api/client-asset/index-82295aaf.js", RawReply{"HTTP/1.1 200 OK\r\n"});
       },
       "下载 index-82295aaf.js 失败: 响应格式异常（找不到头部结束标记）",
       {v, js}},
  };
  // Each case gets its own LOCALAPPDATA holding an "old" build, and a server with no routes or
  // recorded requests.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder local;
    env_.set("LOCALAPPDATA", local.path().string());
    const fs::path folder = local / "诺维电竞仪表盘" / "client";
    write_all(folder / "index.html", "old page");
    write_all(folder / "current.txt", "old");
    server_.reset();
    c.arrange(*this);

    const UpdateStatus status = check();
    EXPECT_EQ(status.error, c.error);
    EXPECT_FALSE(status.updated);
    EXPECT_EQ(status.current, "old");
    EXPECT_EQ(read_all(folder / "index.html"), "old page");
    EXPECT_EQ(read_all(folder / "current.txt"), "old");
    EXPECT_EQ(server_.targets(), c.targets);
  }
}

// In every case the check stops before a manifest is read, so latest stays empty and the error
// starts with "跳过更新（".
TEST_F(UpdaterTest, SkipsWithTheReason) {
  RefusingPort refusing;
  struct Case {
    std::function<void(UpdaterTest&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {[](UpdaterTest& t) {
         // Without the roaming address file and with no working-folder config, there is no server
         // to ask.
         fs::remove(t.root_ / "roaming" / kAppIdentifier / kServerConfigFileName);
       },
       "跳过更新（找不到 norvale-server.json）"},
      {[](UpdaterTest& t) { write_all(t.root_ / "cwd" / kServerConfigFileName, "{\"base\":"); },
       "配置文件不是合法 JSON: "},
      {[](UpdaterTest& t) {
         write_all(t.root_ / "cwd" / kServerConfigFileName, "{\"url\":\"x\"}");
       },
       "跳过更新（配置里没有 base 字段）"},
      {[](UpdaterTest& t) { t.point_at("127.0.0.1:8911"); },
       "跳过更新（地址格式不对: 127.0.0.1:8911）"},
      {[&](UpdaterTest& t) { t.point_at("http://127.0.0.1:" + std::to_string(refusing.port())); },
       "跳过更新（连接失败: Connection refused）"},
      {[](UpdaterTest& t) {
         t.server_.route("/api/client-version", RawReply::http(200, "<html>not json</html>"));
       },
       "跳过更新（清单解析失败: "},
  };
  // Each round writes current.txt as "old" and then restores the setup. It removes any
  // working-folder config and rewrites the roaming address, including the file the first case
  // deleted.
  for (const auto& c : cases) {
    write_all(cache() / "current.txt", "old");
    c.arrange(*this);
    const UpdateStatus status = check();
    EXPECT_THAT(status.error, ::testing::HasSubstr(c.error));
    EXPECT_THAT(status.error, StartsWith("跳过更新（"));
    EXPECT_FALSE(status.updated);
    EXPECT_EQ(status.current, "old");
    EXPECT_EQ(status.latest, "");
    std::error_code ec;
    fs::remove(root_ / "cwd" / kServerConfigFileName, ec);
    point_at("http://127.0.0.1:" + std::to_string(server_.port()));
  }
}

// A working build G1 is shown; every way a newer build G2 can arrive broken leaves G1 shown with
// its script, even where G2 reuses G1's file name.
TEST_F(UpdaterTest, ABrokenNewBuildLeavesTheWorkingOneShown) {
  const std::string good_js = "console.log('G1');\n";
  // Both builds use the same script name, index-good.js, so a broken G2 download must not
  // overwrite G1's file of that name.
  const auto manifest_of = [](const std::string& id, const std::string& js_body) {
    return nlohmann::json{{"ok", true},
                          {"buildId", id},
                          {"js", "index-good.js"},
                          {"jsHash", short_sha256(js_body)},
                          {"css", "index-6d.css"},
                          {"cssHash", "6d606818"}};
  };
  // The G2 script is longer than G1's, so a cut-off G2 body can still look like a plausible file.
  const std::string g2_js = "console.log('G2, longer than the first build');\n";
  const std::string asset = "/api/client-asset/index-good.js";
  struct Case {
    const char* what;
    nlohmann::json manifest;
    RawReply script;
    std::string error;
    UpdateOptions options;
  };
  // A 1 MiB cap makes the cases without a length and with chunks hit the limit quickly.
  UpdateOptions small_cap;
  small_cap.max_asset_bytes = 1024 * 1024;
  auto without_digests = manifest_of("G2", g2_js);
  without_digests.erase("jsHash");
  without_digests.erase("cssHash");
  const Case cases[] = {
      {"same name, cut short",
       manifest_of("G2", g2_js),
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 49\r\n\r\nconsole.log('G2"},
       "下载 index-good.js 失败: 响应不完整（应有 49 字节，只收到 15 字节）",
       {}},
      {"same name, other bytes than the digest",
       manifest_of("G2", g2_js),
       RawReply::http(200, "x"),
       "index-good.js 下载不完整（校验 2d711642 ≠ " + short_sha256(g2_js) + "），本次跳过更新",
       {}},
      {"a gigabyte announced",
       manifest_of("G2", g2_js),
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", false, 0, 1 << 20},
       "下载 index-good.js 失败: 响应内容超过上限（33554432 字节）",
       {}},
      {"a gigabyte without a length", manifest_of("G2", g2_js),
       RawReply{"HTTP/1.1 200 OK\r\n\r\n", false, 0, size_t{1} << 30},
       "下载 index-good.js 失败: 响应内容超过上限（1048576 字节）", small_cap},
      {"a gigabyte in chunks", manifest_of("G2", g2_js),
       RawReply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40000000\r\n", false, 0,
                size_t{1} << 30},
       "下载 index-good.js 失败: 响应内容超过上限（1048576 字节）", small_cap},
      {"no digests, shorter than its length",
       without_digests,
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 49\r\n\r\nconsole.log('G2"},
       "下载 index-good.js 失败: 响应不完整（应有 49 字节，只收到 15 字节）",
       {}},
      {"no digests, chunks cut off",
       without_digests,
       RawReply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nf\r\nconsole.log('G2\r\n"},
       "下载 index-good.js 失败: 响应不完整（分块传输中途断开）",
       {}},
  };
  // Each case starts from an empty cache, installs G1 whole, then serves the broken G2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cache());
    server_.reset();
    publish(manifest_of("G1", good_js), good_js);
    ASSERT_EQ(check().error, "");

    server_.reset();
    publish(c.manifest, g2_js);
    server_.route(asset, c.script);
    const UpdateStatus status = check(c.options);
    EXPECT_EQ(status.error, c.error);
    EXPECT_FALSE(status.updated);
    EXPECT_EQ(status.current, "G1");
    EXPECT_EQ(current_build_folder(cache()), build("G1"));
    EXPECT_EQ(read_all(build("G1") / "index-good.js"), good_js);
    EXPECT_EQ(read_all(cache() / "current.txt"), "G1");
    EXPECT_THAT(testing::folder_entries(cache() / "builds"), ElementsAre("G1"));  // no leftovers
  }

  // The same build served whole is taken, beside G1.
  server_.reset();
  publish(manifest_of("G2", g2_js), g2_js);
  EXPECT_TRUE(check().updated);
  EXPECT_EQ(current_build_folder(cache()), build("G2"));
  EXPECT_EQ(read_all(build("G2") / "index-good.js"), g2_js);
  EXPECT_EQ(read_all(build("G1") / "index-good.js"), good_js);
}

// A server that trickles its answer cannot hold the window back: the whole check ends at its
// deadline, the build shown stays.
TEST_F(UpdaterTest, TheWholeCheckEndsAtItsDeadline) {
  // A previous build is installed first, so each timeout case can check that it is still shown.
  publish(manifest());
  ASSERT_TRUE(check().updated);
  UpdateOptions options;
  options.deadline = std::chrono::seconds(2);
  // These are the raw bytes of a complete reply; only their delivery is slowed.
  const std::string slow_manifest = RawReply::http(200, manifest().dump()).bytes;
  auto next = manifest();
  next["buildId"] = "next";
  struct Case {
    const char* what;
    std::string target;
    RawReply reply;
    std::string error;
  };
  const Case cases[] = {
      {"manifest", "/api/client-version", RawReply{slow_manifest, false, 300},
       "跳过更新（更新检查超时（2 秒））"},
      {"script", "/api/client-asset/index-82295aaf.js",
       RawReply{RawReply::http(200, kJs).bytes, false, 300},
       "下载 index-82295aaf.js 失败: 更新检查超时（2 秒）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.reset();
    publish(next);
    server_.route(c.target, c.reply);
    const auto started = std::chrono::steady_clock::now();
    const UpdateStatus status = check(options);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status.error, c.error);
    EXPECT_LT(took, std::chrono::milliseconds(2900));  // one trickled byte never waits past it
    // The build from before the timeout is still the one shown.
    EXPECT_EQ(current_build_folder(cache()), build());
  }
}

// Each id installs a new build. After b3 is installed, only b2 and b3 are left in the builds
// folder.
TEST_F(UpdaterTest, KeepsTheBuildShownAndTheOneBeforeIt) {
  for (const char* id : {"b1", "b2", "b3"}) {
    auto m = manifest();
    m["buildId"] = id;
    publish(m);
    ASSERT_TRUE(check().updated) << id;
  }
  EXPECT_THAT(testing::folder_entries(cache() / "builds"), ElementsAre("b2", "b3"));
  // A build folder left incomplete is downloaded again, even when current.txt names it.
  fs::remove(build("b3") / "index-6d.css");
  EXPECT_TRUE(check().updated);
  EXPECT_EQ(read_all(build("b3") / "index-6d.css"), kCss);
}

// A host built with a public key takes a signed manifest only with the full digest and size of
// every file (the data service's own signing is tested against the real service).
TEST_F(UpdaterTest, SignedManifestNeedsFullDigests) {
  testing::SigningKey key;
  UpdateOptions options;
  options.public_keys = {key.public_pem()};
  auto full = manifest();
  // The first 8 characters match jsHash, but the rest are zeros, so only the full-digest check can
  // catch this.
  full["jsSha256"] = "82295aaf" + std::string(56, '0');
  full["jsSize"] = kJs.size();
  const std::string css_digest = testing::sha256_hex(kCss);
  full["cssSha256"] = css_digest;
  full["cssSize"] = kCss.size();
  // The assets are published first, then the manifest route is replaced by a reply whose
  // X-Build-Signature covers exactly the body bytes sent.
  const auto serve_signed = [&](const nlohmann::json& m) {
    publish(m);
    const std::string body = m.dump();
    server_.route(
        "/api/client-version",
        RawReply{"HTTP/1.1 200 OK\r\nX-Build-Signature: " + key.sign_base64(body) +
                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body});
  };
  // Both the missing cssSize and the uppercase jsSha256 are reported as incomplete values, and
  // only the manifest is requested.
  auto partial = full;
  partial.erase("cssSize");
  partial["jsSha256"] = "82295AAF";
  serve_signed(partial);
  EXPECT_EQ(check(options).error, "签名校验失败: 清单缺少完整校验值（jsSha256、cssSize）");
  EXPECT_EQ(server_.requests().size(), 1u);

  // A size one byte too large is caught after the download and reported with both sizes.
  full["jsSize"] = kJs.size() + 1;
  serve_signed(full);
  EXPECT_EQ(check(options).error, "签名校验失败: index-82295aaf.js 的大小与签名清单不符（" +
                                      std::to_string(kJs.size()) + " ≠ " +
                                      std::to_string(kJs.size() + 1) + " 字节）");

  full["jsSize"] = kJs.size();
  serve_signed(full);  // the script's full digest is wrong
  EXPECT_EQ(check(options).error, "签名校验失败: index-82295aaf.js 的 SHA-256 与签名清单不符");
  // A signature failure installs nothing, so current.txt is never written.
  EXPECT_FALSE(fs::exists(cache() / "current.txt"));

  full["jsSha256"] = testing::sha256_hex(kJs);
  serve_signed(full);
  const UpdateStatus status = check(options);
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
}

// A file where the app folder should be makes folder creation fail after the manifest was read, so
// latest is still filled in.
TEST_F(UpdaterTest, CacheFolderThatCannotBeCreated) {
  write_all(root_ / "local" / "诺维电竞仪表盘", "a file, not a folder");
  publish(manifest());
  const UpdateStatus status = check();
  EXPECT_THAT(status.error, StartsWith("创建缓存目录失败: "));
  EXPECT_EQ(status.latest, "20260928-1952-82295aaf");
}

// cache_info lists only the top-level files of the build named by current.txt. It skips subfolders
// and other builds, and cacheDir is its first key.
TEST_F(UpdaterTest, CacheInfoAndClearing) {
  const std::string folder = cache().string();
  auto empty = cache_info();
  EXPECT_EQ(empty.dump(), R"({"cacheDir":")" + folder + R"(","build":"","files":[]})");

  write_all(cache() / "current.txt", "b1\n");
  write_all(build("b1") / "index.html", "<script src=\"./index-a.js\"></script>");
  write_all(build("b1") / "index-a.js", "12345");
  fs::create_directories(build("b1") / "sub");
  write_all(build("b0") / "index-old.js", "older build, not shown");
  auto info = cache_info();
  EXPECT_EQ(info["build"], "b1");
  std::map<std::string, int> sizes;
  for (const auto& f : info["files"]) sizes[f["name"]] = f["size"];
  // index.html is 36 bytes, the length of the script tag written into it.
  EXPECT_EQ(sizes, (std::map<std::string, int>{{"index.html", 36}, {"index-a.js", 5}}));
  EXPECT_EQ(info.begin().key(), "cacheDir");

  // Clearing answers with the folder's path, and gives the same answer when the folder is already
  // gone.
  EXPECT_EQ(clear_cache().value(), "已清除 " + folder);
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_EQ(clear_cache().value(), "已清除 " + folder);  // already gone: same answer

  fs::create_directories(cache() / "locked");
  write_all(cache() / "locked" / "f", "x");
  // With read and execute only, the locked folder's file cannot be removed, so clearing fails. The
  // permissions are restored afterwards so the scratch folder can still be deleted.
  fs::permissions(cache() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {  // root may delete anything
    EXPECT_THAT(clear_cache().error(), StartsWith("删除失败: "));
  }
  fs::permissions(cache() / "locked", fs::perms::owner_all);
}

// LOCALAPPDATA comes first. With it, XDG_DATA_HOME and HOME all unset, the client folder sits
// beside the executable.
TEST(CacheFolder, LocalAppDataElseBesideTheExecutable) {
  EnvOverride env;
  env.set("LOCALAPPDATA", "/data/local");
  EXPECT_EQ(cache_folder(), fs::path("/data/local/诺维电竞仪表盘/client"));
  env.unset("LOCALAPPDATA");
  env.unset("XDG_DATA_HOME");
  env.unset("HOME");
  EXPECT_EQ(cache_folder(), *executable_dir() / "client");
}

// Going by these names: the name must start with lowercase "index-", then letters, digits or
// underscores, possibly none, then end in exactly .js or .css. Slashes, dots, spaces and quotes in
// the middle are rejected.
TEST(AssetNames, OnlyBuildFilesOfTheCacheFolder) {
  for (const char* good : {"index-9e8c8b28.js", "index-A_b.css", "index-.js"}) {
    EXPECT_TRUE(is_valid_asset_name(good)) << good;
  }
  for (const char* bad : {"main.js", "index-a.mjs", "index-a.js.map", "index-a/b.js", "index-..css",
                          "index-a\\b.js", "index-a b.js", "index-\"><b>.js", "Index-a.js"}) {
    EXPECT_FALSE(is_valid_asset_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace norvale

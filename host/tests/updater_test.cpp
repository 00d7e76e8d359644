#include "host/delivery/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/address_file.h"
#include "host/platform/paths.h"
#include "host/tests/delivery_test_support.h"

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

const std::string kJs = "console.log('诺维');\n";  // SHA-256 starts 82295aaf
const std::string kCss = "body{margin:0}\n";       // SHA-256 starts 6d606818

nlohmann::json manifest() {
  return {{"ok", true},
          {"buildId", "20260928-1952-82295aaf"},
          {"notes", "修复报表"},
          {"js", "index-82295aaf.js"},
          {"css", "index-6d.css"},
          {"jsHash", "82295aaf"},
          {"cssHash", "6d606818"}};
}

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
  void SetUp() override {
    env_.set("APPDATA", (root_ / "roaming").string());
    env_.set("LOCALAPPDATA", (root_ / "local").string());
    ASSERT_FALSE(fs::exists(*executable_dir() / kServerConfigFileName))
        << "a norvale-server.json beside the test program would hide the files of these tests";
    point_at("http://127.0.0.1:" + std::to_string(server_.port()) + "/api");
  }

  void point_at(const std::string& base) { ASSERT_TRUE(write_server_config(base).ok()); }

  void publish(const nlohmann::json& m, const std::string& js = kJs,
               const std::string& css = kCss) {
    server_.route("/api/client-version", RawReply::http(200, m.dump()));
    for (const auto& [key, body] : {std::pair{"js", js}, std::pair{"css", css}}) {
      if (m.contains(key) && m[key].is_string()) {
        server_.route("/api/client-asset/" + m[key].get<std::string>(), RawReply::http(200, body));
      }
    }
  }

  fs::path cache() const { return root_ / "local" / "诺维电竞仪表盘" / "client"; }

  ScratchFolder root_;
  EnvOverride env_;
  WorkingFolder cwd_{root_ / "cwd"};
  RawHttpServer server_;
};

TEST_F(UpdaterTest, DownloadsVerifiesAndInstallsANewBuild) {
  publish(manifest());
  const UpdateStatus status = check_for_update();
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
  EXPECT_EQ(status.current, "20260928-1952-82295aaf");
  EXPECT_EQ(status.latest, "20260928-1952-82295aaf");
  EXPECT_EQ(status.notes, "修复报表");

  EXPECT_EQ(read_all(cache() / "index.html"), kStartPage);
  EXPECT_EQ(read_all(cache() / "current.txt"), "20260928-1952-82295aaf");
  EXPECT_EQ(read_all(cache() / "index-82295aaf.js"), kJs);
  EXPECT_EQ(read_all(cache() / "index-6d.css"), kCss);
  EXPECT_THAT(server_.targets(),
              ElementsAre("/api/client-version", "/api/client-asset/index-82295aaf.js",
                          "/api/client-asset/index-6d.css"));
  EXPECT_THAT(server_.requests().at(1),
              ::testing::HasSubstr("User-Agent: norvale-dashboard/1.0.0"));

  // The next check finds the cache up to date and downloads nothing.
  const UpdateStatus again = check_for_update();
  EXPECT_FALSE(again.updated);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.current, again.latest);
  EXPECT_EQ(server_.requests().size(), 4u);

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
  point_at("https://127.0.0.1:" + std::to_string(tls_server.port()));
  const UpdateStatus status = check_for_update();
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
  EXPECT_EQ(read_all(cache() / "index.html"), kStartPage);
}

TEST_F(UpdaterTest, CurrentBuildIsReadTrimmed) {
  write_all(cache() / "current.txt", "  20260928-1952-82295aaf\r\n");
  publish(manifest());
  const UpdateStatus status = check_for_update();
  EXPECT_FALSE(status.updated);
  EXPECT_EQ(status.current, "20260928-1952-82295aaf");
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UpdaterTest, WithoutHashesOrStyleSheet) {
  auto m = manifest();
  m.erase("jsHash");
  m.erase("cssHash");
  publish(m, "anything at all", "x");
  EXPECT_TRUE(check_for_update().updated);
  EXPECT_EQ(read_all(cache() / "index-82295aaf.js"), "anything at all");

  m = manifest();
  m["buildId"] = "b2";
  m["css"] = nullptr;  // not a string: no style sheet
  publish(m);
  const UpdateStatus status = check_for_update();
  EXPECT_TRUE(status.updated) << status.error;
  std::string page = kStartPage;
  page.replace(page.find("<link"),
               std::string("<link rel=\"stylesheet\" href=\"./index-6d.css\">").size(), "");
  EXPECT_EQ(read_all(cache() / "index.html"), page);
  EXPECT_NE(page.find("</title>\n\n</head>"), std::string::npos);
}

// Each case stops the check; the previous build (index.html, current.txt) stays in place.
TEST_F(UpdaterTest, FailuresLeaveThePreviousBuildServing) {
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
       "index-6d.css 下载不完整（校验 " + std::string("fcbd45fe") + " ≠ 6d606818），本次跳过更新",
       {v, js, css}},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder local;
    env_.set("LOCALAPPDATA", local.path().string());
    const fs::path folder = local / "诺维电竞仪表盘" / "client";
    write_all(folder / "index.html", "old page");
    write_all(folder / "current.txt", "old");
    server_.reset();
    c.arrange(*this);

    const UpdateStatus status = check_for_update();
    EXPECT_EQ(status.error, c.error);
    EXPECT_FALSE(status.updated);
    EXPECT_EQ(status.current, "old");
    EXPECT_EQ(read_all(folder / "index.html"), "old page");
    EXPECT_EQ(read_all(folder / "current.txt"), "old");
    EXPECT_EQ(server_.targets(), c.targets);
  }
}

TEST_F(UpdaterTest, SkipsWithTheReason) {
  RefusingPort refusing;
  struct Case {
    std::function<void(UpdaterTest&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {[](UpdaterTest& t) {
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
  for (const auto& c : cases) {
    write_all(cache() / "current.txt", "old");
    c.arrange(*this);
    const UpdateStatus status = check_for_update();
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

TEST_F(UpdaterTest, DigestMismatchRemovesTheStaleFileAndKeepsEarlierAssets) {
  write_all(cache() / "index-6d.css", "stale copy");
  auto m = manifest();
  m["cssHash"] = "00000000";
  publish(m);
  const UpdateStatus status = check_for_update();
  EXPECT_EQ(status.error, "index-6d.css 下载不完整（校验 6d606818 ≠ 00000000），本次跳过更新");
  EXPECT_EQ(status.latest, "20260928-1952-82295aaf");
  EXPECT_EQ(status.notes, "修复报表");
  EXPECT_FALSE(fs::exists(cache() / "index-6d.css"));
  EXPECT_EQ(read_all(cache() / "index-82295aaf.js"), kJs);  // already installed, left in place
  EXPECT_FALSE(fs::exists(cache() / "index.html"));
  EXPECT_FALSE(fs::exists(cache() / "current.txt"));
}

TEST_F(UpdaterTest, CacheFolderThatCannotBeCreated) {
  write_all(root_ / "local" / "诺维电竞仪表盘", "a file, not a folder");
  publish(manifest());
  const UpdateStatus status = check_for_update();
  EXPECT_THAT(status.error, StartsWith("创建缓存目录失败: "));
  EXPECT_EQ(status.latest, "20260928-1952-82295aaf");
}

TEST_F(UpdaterTest, CacheInfoAndClearing) {
  const std::string folder = cache().string();
  auto empty = cache_info();
  EXPECT_EQ(empty.dump(), R"({"cacheDir":")" + folder + R"(","build":"","files":[]})");

  write_all(cache() / "current.txt", "b1\n");
  write_all(cache() / "index-a.js", "12345");
  fs::create_directories(cache() / "sub");
  auto info = cache_info();
  EXPECT_EQ(info["build"], "b1");
  std::map<std::string, int> sizes;
  for (const auto& f : info["files"]) sizes[f["name"]] = f["size"];
  EXPECT_EQ(sizes, (std::map<std::string, int>{{"current.txt", 3}, {"index-a.js", 5}, {"sub", 0}}));
  EXPECT_EQ(info.begin().key(), "cacheDir");

  EXPECT_EQ(clear_cache().value(), "已清除 " + folder);
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_EQ(clear_cache().value(), "已清除 " + folder);  // already gone: same answer

  fs::create_directories(cache() / "locked");
  write_all(cache() / "locked" / "f", "x");
  fs::permissions(cache() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {  // root may delete anything
    EXPECT_THAT(clear_cache().error(), StartsWith("删除失败: "));
  }
  fs::permissions(cache() / "locked", fs::perms::owner_all);
}

TEST(CacheFolder, LocalAppDataElseBesideTheExecutable) {
  EnvOverride env;
  env.set("LOCALAPPDATA", "/data/local");
  EXPECT_EQ(cache_folder(), fs::path("/data/local/诺维电竞仪表盘/client"));
  env.unset("LOCALAPPDATA");
  env.unset("XDG_DATA_HOME");
  env.unset("HOME");
  EXPECT_EQ(cache_folder(), *executable_dir() / "client");
}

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

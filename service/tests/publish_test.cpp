// Publishing a built web UI and handing it to desktop hosts and browsers.
#include <gtest/gtest.h>

#include <fstream>

#include "service/crypto.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class PublishTest : public ::testing::Test {
 protected:
  // A small build as the web UI's build writes it.
  fs::path make_dist(const std::string& build_id, const std::string& js_body,
                     const std::string& js_hash_override = "") {
    fs::path dist = dist_root.path() / build_id;
    std::string js = "index-" + sha256_hex(js_body).substr(0, 8) + ".js";
    std::string css_body = "body{color:#fff}\n";
    std::string css = "index-" + sha256_hex(css_body).substr(0, 8) + ".css";
    write(dist / "index.html",
          "<!doctype html><div id=root></div><script src=\"/assets/" + js + "\"></script>");
    write(dist / "assets" / js, js_body);
    write(dist / "assets" / css, css_body);
    Json manifest = {
        {"buildId", build_id},
        {"notes", "更新说明"},
        {"js", js},
        {"css", css},
        {"jsHash", js_hash_override.empty() ? sha256_hex(js_body).substr(0, 8) : js_hash_override},
        {"cssHash", sha256_hex(css_body).substr(0, 8)},
        {"size", js_body.size()},
        {"publishedAt", "2026-10-01T00:00:00Z"}};
    write(dist / "assets" / "client-version.json", manifest.dump());
    return dist;
  }

  TempDir data;
  TempDir dist_root;
};

TEST_F(PublishTest, APublishedBuildIsServedByteForByte) {
  ServiceProcess before(data.path());
  Reply none = Client(before.port()).get("/api/client-version");
  EXPECT_EQ(none.status, 200);
  EXPECT_NE(none.json["ok"], true);
  before.stop();

  std::string js_body =
      "console.log('诺维');\n" + std::string(100000, 'x') + std::string("\0tail", 5);
  fs::path dist = make_dist("20261001-1200-abcdef12", js_body);
  std::string output;
  ASSERT_EQ(run_binary({"publish", dist.string(), "--data", data.path().string()}, &output), 0)
      << output;
  // A rebuild with the same digests is not stored again; the published build stays.
  fs::path rebuilt = make_dist("20261001-1300-abcdef13", js_body);
  ASSERT_EQ(run_binary({"publish", rebuilt.string(), "--data", data.path().string()}, &output), 0);
  EXPECT_NE(output.find("不再重复发布"), std::string::npos) << output;
  size_t builds = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator(data.path() / "publish" / "builds")) {
    builds += 1;
  }
  EXPECT_EQ(builds, 1u);

  ServiceProcess service(data.path());
  Client anonymous(service.port());  // the host asks without a token
  Reply manifest = anonymous.get("/api/client-version");
  ASSERT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.json["ok"], true);
  EXPECT_EQ(manifest.json["buildId"], "20261001-1200-abcdef12");
  EXPECT_EQ(manifest.json["notes"], "更新说明");
  for (const char* key : {"js", "css"}) {
    std::string name = manifest.json[key];
    Reply asset = anonymous.get("/api/client-asset/" + name);
    EXPECT_EQ(asset.status, 200) << name;
    std::ifstream in(dist / "assets" / name, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(asset.body, expected) << name;
    EXPECT_EQ(sha256_hex(asset.body).substr(0, 8), manifest.json[std::string(key) + "Hash"]);
  }

  // Names are checked as the host checks them.
  for (const char* bad :
       {"..%2Fx.js", "main.js", "index-abc.txt", "index-..%2F..%2Fnorvale.db.js"}) {
    EXPECT_EQ(anonymous.get(std::string("/api/client-asset/") + bad).status, 400) << bad;
  }
  EXPECT_EQ(anonymous.get("/api/client-asset/index-00000000.js").status, 404);

  // Browsers get the build at /, with unknown paths falling back to its start page.
  Reply root = anonymous.get("/");
  EXPECT_EQ(root.status, 200);
  EXPECT_NE(root.body.find("<div id=root>"), std::string::npos);
  EXPECT_EQ(anonymous.get("/finance/ledger").body, root.body);
  EXPECT_EQ(anonymous.get("/../../norvale.db").body, root.body);
  EXPECT_EQ(anonymous.get("/assets/" + manifest.json["js"].get<std::string>()).body, js_body);
  EXPECT_EQ(anonymous.get("/api/no-such-thing").status, 401);
}

TEST_F(PublishTest, ANewerPublishReplacesTheCurrentBuildAndABrokenOneIsRefused) {
  ASSERT_EQ(
      run_binary({"publish", make_dist("build-1", "one").string(), "--data", data.path().string()}),
      0);
  std::string output;
  EXPECT_NE(run_binary({"publish", make_dist("build-bad", "two", "deadbeef").string(), "--data",
                        data.path().string()},
                       &output),
            0);
  EXPECT_NE(output.find("校验"), std::string::npos) << output;
  EXPECT_NE(run_binary({"publish", (dist_root.path() / "missing").string(), "--data",
                        data.path().string()}),
            0);

  ServiceProcess service(data.path());
  EXPECT_EQ(Client(service.port()).get("/api/client-version").json["buildId"], "build-1");
  // Publishing while the service runs takes effect at once.
  ASSERT_EQ(run_binary({"publish", make_dist("build-3", "three").string(), "--data",
                        data.path().string()}),
            0);
  Reply manifest = Client(service.port()).get("/api/client-version");
  EXPECT_EQ(manifest.json["buildId"], "build-3");
  EXPECT_EQ(Client(service.port())
                .get("/api/client-asset/" + manifest.json["js"].get<std::string>())
                .body,
            "three");
}

}  // namespace
}  // namespace norvale::testing

// The desktop host's update check run against the real data service: a published build lands
// in a folder of its own in the host's cache folder, and a host built with a public key takes
// only builds signed with its key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "host/delivery/updater.h"
#include "host/tests/signing_key_support.h"
#include "service/crypto.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string. The extra
  // parentheses keep the first iterator from being parsed as a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text) {
  // Creates the parent folders first, so nested paths such as assets/ or publish/builds/G2/assets/
  // can be written in one call.
  fs::create_directories(file.parent_path());
  // The temporary stream truncates any existing file and is closed at the end of the statement, so
  // a read right after sees the new text.
  std::ofstream(file, std::ios::binary) << text;
}

// A built web UI whose script is `js_body`; answers the script's name.
std::string make_dist(const fs::path& dist, const std::string& build_id,
                      const std::string& js_body) {
  const std::string css_body = "body{margin:0}\n";
  // Names the script by the first 8 hex digits of its body's SHA-256. The same 8 digits go into
  // jsHash, so the manifest's hash and the file name agree.
  const std::string js = "index-" + sha256_hex(js_body).substr(0, 8) + ".js";
  const std::string css = "index-" + sha256_hex(css_body).substr(0, 8) + ".css";
  write(dist / "index.html", "<!doctype html>");
  write(dist / "assets" / js, js_body);
  write(dist / "assets" / css, css_body);
  write(dist / "assets" / "client-version.json",
        Json({{"buildId", build_id},
              {"notes", "新版本"},
              {"js", js},
              {"css", css},
              {"jsHash", sha256_hex(js_body).substr(0, 8)},
              {"cssHash", sha256_hex(css_body).substr(0, 8)}})
            .dump());
  return js;
}

// A data folder, a host's app-data folders pointing at the service, and the host's cache.
class HostUpdateAgainstService : public ::testing::Test {
 public:
  void SetUp() override {
    // Points the host's roaming and local app-data folders at this test's temporary folders, so
    // the server config and the cache never touch the real ones.
    setenv("APPDATA", roaming.path().c_str(), 1);
    setenv("LOCALAPPDATA", local.path().c_str(), 1);
  }

  int publish(const std::string& build_id, const std::string& js_body,
              const SigningKey* key = nullptr) {
    // Each build gets its own source folder, named by its build id, under dists.
    const fs::path dist = dists.path() / build_id;
    make_dist(dist, build_id, js_body);
    // Runs the binary's publish command against data_dir and returns its exit code; 0 means
    // published.
    std::vector<std::string> args = {"publish", dist.string(), "--data", data_dir.string()};
    if (key != nullptr) {
      const fs::path key_file = dists.path() / ("key-" + build_id + ".pem");
      key->write_private_pem(key_file);
      args.insert(args.end(), {"--sign-key", key_file.string()});
    }
    return run_binary(args);
  }

  void point_host_at(const ServiceProcess& service) {
    // Writes the host's server config with the service's loopback port, so the update check talks
    // to this service.
    write(roaming.path() / "com.norvale.esports.dashboard" / "norvale-server.json",
          Json({{"base", "http://127.0.0.1:" + std::to_string(service.port()) + "/api"}}).dump());
  }

  // Built from the fixture's own local folder, not the environment. The signed-host test resets
  // LOCALAPPDATA per case and so computes its cache path itself.
  fs::path cache() const { return local.path() / "诺维电竞仪表盘" / "client"; }

  TempDir data, dists, roaming, local;
  // Declared after data, so data exists when this is initialised; the loop in the second test
  // reassigns it per case.
  fs::path data_dir = data.path();
};

TEST_F(HostUpdateAgainstService, APublishedBuildLandsInTheCacheFolder) {
  const std::string js_body = "console.log('build two');\n";
  // A build id is a time stamp followed by the script's 8-digit hash.
  const std::string build_id = "20261001-1200-" + sha256_hex(js_body).substr(0, 8);
  // The build is published into the data folder before the service is started on it.
  ASSERT_EQ(publish(build_id, js_body), 0);
  ServiceProcess service(data_dir);
  point_host_at(service);

  // Default options carry no public key: a host that takes unsigned builds.
  UpdateStatus status = check_for_update(UpdateOptions{});
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
  EXPECT_EQ(status.notes, "新版本");
  EXPECT_EQ(read_all(cache() / "current.txt"), status.latest);
  const fs::path build = build_folder(cache(), build_id);
  EXPECT_EQ(current_build_folder(cache()), build);
  const std::string js = "index-" + sha256_hex(js_body).substr(0, 8) + ".js";
  EXPECT_EQ(read_all(build / js), js_body);
  EXPECT_EQ(read_all(build / ("index-" + sha256_hex("body{margin:0}\n").substr(0, 8) + ".css")),
            "body{margin:0}\n");
  // The index.html written by make_dist names no script, so finding "./index-….js" shows the
  // cached page is not a plain copy of the published one.
  EXPECT_NE(read_all(build / "index.html").find("./" + js), std::string::npos);

  // A second check finds the cache up to date.
  UpdateStatus again = check_for_update(UpdateOptions{});
  EXPECT_FALSE(again.updated);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.current, status.latest);
}

// The host trusts key A. G1, signed with A, is taken; each way G2 can fail to be vouched for by
// A leaves G1 shown.
TEST_F(HostUpdateAgainstService, ASignedHostTakesOnlyBuildsSignedWithItsKey) {
  SigningKey trusted, stranger;
  UpdateOptions signed_host;
  // Trusting only the first key makes the host a signed host; stranger stays untrusted.
  signed_host.public_keys = {trusted.public_pem()};
  const std::string g2_js = "console.log('G2');\n";
  struct Case {
    const char* what;
    std::function<void(HostUpdateAgainstService&)> publish_g2;
    std::string error;  // "" when G2 is taken
    bool host_has_key = true;
  };
  const Case cases[] = {
      {"signed with the trusted key",
       [&](HostUpdateAgainstService& t) { ASSERT_EQ(t.publish("G2", g2_js, &trusted), 0); }, ""},
      {"unsigned", [&](HostUpdateAgainstService& t) { ASSERT_EQ(t.publish("G2", g2_js), 0); },
       "签名校验失败: 服务器发布的版本没有签名"},
      {"signature of other bytes",
       [&](HostUpdateAgainstService& t) {
         ASSERT_EQ(t.publish("G2", g2_js, &trusted), 0);
         const fs::path pointer = t.data_dir / "publish" / "current.json";
         Json stored = Json::parse(read_all(pointer));
         // Re-signs the manifest text with one space appended. The signature is genuine for the
         // trusted key but covers other bytes, so it fails with the same message as a stranger's
         // key.
         stored["signature"] = trusted.sign_base64(stored["manifestText"].get<std::string>() + " ");
         write(pointer, stored.dump());
       },
       "签名校验失败: 签名与本机信任的公钥不符"},
      {"signed with another key",
       [&](HostUpdateAgainstService& t) { ASSERT_EQ(t.publish("G2", g2_js, &stranger), 0); },
       "签名校验失败: 签名与本机信任的公钥不符"},
      {"one byte of the script changed after signing",
       [&](HostUpdateAgainstService& t) {
         ASSERT_EQ(t.publish("G2", g2_js, &trusted), 0);
         const std::string js = "index-" + sha256_hex(g2_js).substr(0, 8) + ".js";
         std::string changed = g2_js;
         // Turns "console" into "Console" after signing. The manifest and its signature still
         // verify; only the file's hash no longer matches.
         changed[0] = 'C';
         write(t.data_dir / "publish" / "builds" / "G2" / "assets" / js, changed);
       },
       "签名校验失败: index-" + sha256_hex(g2_js).substr(0, 8) + ".js 的 SHA-256 与签名清单不符"},
      {"one byte of the script changed, host without a key",
       [&](HostUpdateAgainstService& t) {
         ASSERT_EQ(t.publish("G2", g2_js), 0);
         const std::string js = "index-" + sha256_hex(g2_js).substr(0, 8) + ".js";
         // Without a key, the same change is caught by the plain hash check, which reports both
         // digests and skips the update.
         write(t.data_dir / "publish" / "builds" / "G2" / "assets" / js, "C" + g2_js.substr(1));
       },
       "index-" + sha256_hex(g2_js).substr(0, 8) + ".js 下载不完整（校验 " +
           sha256_hex("C" + g2_js.substr(1)) + " ≠ " + sha256_hex(g2_js) + "），本次跳过更新",
       false},
      {"unsigned, host without a key",
       [&](HostUpdateAgainstService& t) { ASSERT_EQ(t.publish("G2", g2_js), 0); }, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh data and cache folders per case, so every case starts from an empty store and an empty
    // cache.
    TempDir case_data, case_local;
    data_dir = case_data.path();
    setenv("LOCALAPPDATA", case_local.path().c_str(), 1);
    const UpdateOptions options = c.host_has_key ? signed_host : UpdateOptions{};

    // G1 is signed with the trusted key, so both kinds of host take it.
    ASSERT_EQ(publish("G1", "console.log('G1');\n", &trusted), 0);
    ServiceProcess service(data_dir);
    point_host_at(service);
    const fs::path cache = case_local.path() / "诺维电竞仪表盘" / "client";
    ASSERT_EQ(check_for_update(options).current, "G1");

    c.publish_g2(*this);
    const UpdateStatus status = check_for_update(options);
    EXPECT_EQ(status.error, c.error);
    // An update counts as applied exactly when no error is expected.
    EXPECT_EQ(status.updated, c.error.empty());
    const std::string shown = c.error.empty() ? "G2" : "G1";
    EXPECT_EQ(status.current, shown);
    // On any failure, current.txt and the current build folder must still name G1.
    EXPECT_EQ(read_all(cache / "current.txt"), shown);
    EXPECT_EQ(current_build_folder(cache), build_folder(cache, shown));
  }
}

}  // namespace
}  // namespace norvale::testing

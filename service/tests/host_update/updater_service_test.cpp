// The desktop host's update check run against the real data service: a published build lands
// in the host's cache folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/delivery/updater.h"
#include "service/crypto.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(HostUpdateAgainstService, APublishedBuildLandsInTheCacheFolder) {
  TempDir data, dist, roaming, local;
  std::string js_body = "console.log('build two');\n", css_body = "body{margin:0}\n";
  std::string js = "index-" + sha256_hex(js_body).substr(0, 8) + ".js";
  std::string css = "index-" + sha256_hex(css_body).substr(0, 8) + ".css";
  write(dist.path() / "index.html", "<!doctype html>");
  write(dist.path() / "assets" / js, js_body);
  write(dist.path() / "assets" / css, css_body);
  write(dist.path() / "assets" / "client-version.json",
        Json({{"buildId", "20261001-1200-" + sha256_hex(js_body).substr(0, 8)},
              {"notes", "新版本"},
              {"js", js},
              {"css", css},
              {"jsHash", sha256_hex(js_body).substr(0, 8)},
              {"cssHash", sha256_hex(css_body).substr(0, 8)}})
            .dump());
  ASSERT_EQ(run_binary({"publish", dist.path().string(), "--data", data.path().string()}), 0);
  ServiceProcess service(data.path());

  write(roaming.path() / "com.norvale.esports.dashboard" / "norvale-server.json",
        Json({{"base", "http://127.0.0.1:" + std::to_string(service.port()) + "/api"}}).dump());
  setenv("APPDATA", roaming.path().c_str(), 1);
  setenv("LOCALAPPDATA", local.path().c_str(), 1);

  UpdateStatus status = check_for_update();
  EXPECT_EQ(status.error, "");
  EXPECT_TRUE(status.updated);
  EXPECT_EQ(status.notes, "新版本");
  fs::path cache = local.path() / "诺维电竞仪表盘" / "client";
  EXPECT_EQ(read_all(cache / "current.txt"), status.latest);
  EXPECT_EQ(read_all(cache / js), js_body);
  EXPECT_EQ(read_all(cache / css), css_body);
  EXPECT_NE(read_all(cache / "index.html").find("./" + js), std::string::npos);

  // A second check finds the cache up to date.
  UpdateStatus again = check_for_update();
  EXPECT_FALSE(again.updated);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.current, status.latest);
}

}  // namespace
}  // namespace norvale::testing

/*
 * Tests the address file: where the server config is looked for, which file wins, how the base
 * address is taken from its text, how it is written and where the diagnostic report goes. Each
 * test gets a scratch root with APPDATA and LOCALAPPDATA pointed into it, a resource folder set,
 * and a working folder inside the root. Removing HOME and the XDG variables in a test shows the
 * fallbacks when no config or data folder is known.
 */
#include "host/address_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/platform/paths.h"
#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using testing::EnvOverride;
using ::testing::HasSubstr;
using testing::read_all;
using testing::ScratchFolder;
using ::testing::StartsWith;
using testing::WorkingFolder;
using testing::write_all;
namespace fs = std::filesystem;

// A scratch home: roaming and local app-data folders, a resource folder and a working folder.
class AddressFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("APPDATA", (root_ / "roaming").string());
    env_.set("LOCALAPPDATA", (root_ / "local").string());
    fs::create_directories(root_ / "cwd");
    set_resource_folder(root_ / "res");
    // Asserts in set-up, so a stray file beside the test executable stops each test before any of
    // its checks run.
    ASSERT_FALSE(fs::exists(*executable_dir() / kServerConfigFileName))
        << "a norvale-server.json beside the test program would hide the files of these tests";
  }
  void TearDown() override { set_resource_folder(std::nullopt); }

  fs::path roaming_file() const {
    return root_ / "roaming" / "com.norvale.esports.dashboard" / "norvale-server.json";
  }

  ScratchFolder root_;
  EnvOverride env_;
  // Declared after root_, so it is built after the scratch folder exists and destroyed before it.
  std::optional<WorkingFolder> cwd_{std::in_place, root_ / "cwd"};
};

TEST_F(AddressFileTest, CandidatesInReadingOrder) {
  const fs::path exe = *executable_dir() / "norvale-server.json";
  const fs::path cwd = fs::current_path() / "norvale-server.json";
  // With the resource folder included, the reading order is the resource folder, its "_up_"
  // subfolder, the executable's folder, the working folder, then the roaming folder.
  EXPECT_THAT(server_config_candidates(true),
              ::testing::ElementsAre(root_ / "res" / "norvale-server.json",
                                     root_ / "res" / "_up_" / "norvale-server.json", exe, cwd,
                                     roaming_file()));
  EXPECT_THAT(server_config_candidates(false), ::testing::ElementsAre(exe, cwd, roaming_file()));

  // With APPDATA, XDG_CONFIG_HOME and HOME all unset, no roaming folder can be named and that
  // candidate is dropped.
  env_.unset("APPDATA");
  env_.unset("XDG_CONFIG_HOME");
  env_.unset("HOME");
  EXPECT_THAT(server_config_candidates(false), ::testing::ElementsAre(exe, cwd));
}

TEST_F(AddressFileTest, EarlierFileWinsAndBlankOrBrokenFilesAreSkipped) {
  write_all(roaming_file(), R"({"base":"http://B:8911"})");
  EXPECT_EQ(read_server_config_text(true), R"({"base":"http://B:8911"})");

  // The working folder comes before the roaming folder; its text is returned untrimmed.
  write_all(root_ / "cwd" / "norvale-server.json", "\n {\"base\":\"http://A:8911\"} \n");
  EXPECT_EQ(read_server_config_text(false), "\n {\"base\":\"http://A:8911\"} \n");

  // Resource folder first, but a blank file or one that is not UTF-8 does not hide later ones.
  write_all(root_ / "res" / "norvale-server.json", " \r\n\t\u3000\n");
  // The byte 0xFF makes this file invalid UTF-8, so it is skipped like the blank file before it.
  write_all(root_ / "res" / "_up_" / "norvale-server.json", "\"http://\xff\"");
  EXPECT_EQ(read_server_config_text(true), "\n {\"base\":\"http://A:8911\"} \n");
  write_all(root_ / "res" / "_up_" / "norvale-server.json", "\"http://R:1\"");
  EXPECT_EQ(read_server_config_text(true), "\"http://R:1\"");
  // ...and the variant without the resource folder never looks there.
  EXPECT_EQ(read_server_config_text(false), "\n {\"base\":\"http://A:8911\"} \n");

  fs::remove(root_ / "cwd" / "norvale-server.json");
  fs::remove_all(root_ / "res");
  fs::remove(roaming_file());
  // With no candidate file left, the text read is empty, not an error.
  EXPECT_EQ(read_server_config_text(true), "");
}

TEST(ServerBaseFromConfigText, TakesTheAddressOut) {
  struct Case {
    std::string text;
    std::string address;  // empty when an error is expected
    std::string error;
  };
  // Spaces and trailing slashes are trimmed, a BOM and an ideographic space are stripped, and a
  // non-string base falls back to "api". A base of only slashes gives an empty address without an
  // error. Empty or blank text means no file was found.
  const Case cases[] = {
      {R"("http://10.0.0.2:8911/")", "http://10.0.0.2:8911", ""},
      {R"({"base": 8911, "api": "http://10.0.0.3:8911"})", "http://10.0.0.3:8911", ""},
      {R"({"base": " http://a:1/// ", "api": "http://b:2"})", "http://a:1", ""},
      {"\xEF\xBB\xBF{\"base\": \"\u3000http://a:1/\"}", "http://a:1", ""},
      {R"({"base": "///"})", "", ""},
      {"", "", "找不到 norvale-server.json"},
      {" \n\t ", "", "找不到 norvale-server.json"},
      {R"({"apiBase": "http://a:1"})", "", "配置里没有 base 字段"},
      {R"({"base": null, "api": ["http://a:1"]})", "", "配置里没有 base 字段"},
      {"[\"http://a:1\"]", "", "配置里没有 base 字段"},
      {"8911", "", "配置里没有 base 字段"},
  };
  for (const auto& c : cases) {
    const auto result = server_base_from_config_text(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << c.text << " → " << result.error();
      EXPECT_EQ(result.value(), c.address) << c.text;
    } else {
      ASSERT_FALSE(result.ok()) << c.text;
      EXPECT_EQ(result.error(), c.error) << c.text;
    }
  }
  // Broken JSON gives a fixed prefix followed by the parser's own non-empty detail.
  const auto broken = server_base_from_config_text("{\"base\": ");
  ASSERT_FALSE(broken.ok());
  EXPECT_THAT(broken.error(), StartsWith("配置文件不是合法 JSON: "));
  EXPECT_GT(broken.error().size(), std::string("配置文件不是合法 JSON: ").size());
}

TEST_F(AddressFileTest, WritesTheFiveLinesAndReadsThemBack) {
  const std::string base = R"(http://10.0.0.2:8911\a"b)";
  // A backslash and a quote in the address are escaped in the written JSON, and reading the file
  // back gives the same address.
  const auto written = write_server_config(base);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), roaming_file().string());
  EXPECT_EQ(read_all(roaming_file()),
            "{\n"
            "  \"_说明\": \"服务器地址配置（由软件写入）\",\n"
            "  \"base\": \"http://10.0.0.2:8911\\\\a\\\"b\"\n"
            "}\n");
  const auto text = read_server_config_text(true);
  EXPECT_EQ(server_base_from_config_text(text).value(), base);

  // Written again: replaced, not appended; the address is neither trimmed nor checked.
  ASSERT_TRUE(write_server_config(" x ").ok());
  EXPECT_EQ(nlohmann::json::parse(read_all(roaming_file()))["base"], " x ");
}

TEST_F(AddressFileTest, ControlCharactersInTheAddressKeepTheFileValid) {
  const std::string base = "http://a:1/\n\t\x01x";
  ASSERT_TRUE(write_server_config(base).ok());
  const std::string content = read_all(roaming_file());
  // Four line breaks belong to the file's own layout, so the newline, tab and control byte in the
  // address must be escaped inside the JSON string.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4) << content;
  EXPECT_EQ(nlohmann::json::parse(content)["base"], base);
}

TEST_F(AddressFileTest, WriteFailures) {
  env_.unset("APPDATA");
  env_.unset("XDG_CONFIG_HOME");
  env_.unset("HOME");
  // With no roaming folder known, the write fails with a fixed message.
  EXPECT_EQ(write_server_config("http://a:1").error(), "找不到 APPDATA 目录");

  write_all(root_ / "plain-file", "x");
  env_.set("APPDATA", (root_ / "plain-file").string());
  // APPDATA pointing at a plain file makes the folder creation fail.
  EXPECT_THAT(write_server_config("http://a:1").error(), StartsWith("创建目录失败: "));

  env_.set("APPDATA", (root_ / "roaming").string());
  fs::create_directories(roaming_file());  // a folder where the file should go
  // A folder at the file's path gives the write-failure prefix followed by the system's message.
  EXPECT_EQ(write_server_config("http://a:1").error(), "写入失败: Is a directory");
}

TEST_F(AddressFileTest, DiagReportGoesToTheLocalFolder) {
  // The report text is written as given; it is not checked as JSON or UTF-8.
  const std::string info = "{\"page\":\"首页\"}\nnot even JSON \xff";
  const auto written = write_diag_report(info);
  ASSERT_TRUE(written.ok()) << written.error();
  const fs::path expected = root_ / "local" / "诺维电竞仪表盘" / "diag.json";
  EXPECT_EQ(written.value(), expected.string());
  EXPECT_EQ(read_all(expected), info);
  // A shorter report replaces the earlier one instead of leaving its tail behind.
  ASSERT_TRUE(write_diag_report("short").ok());
  EXPECT_EQ(read_all(expected), "short");

  // Without any local app-data folder it goes to the temporary folder.
  env_.unset("LOCALAPPDATA");
  env_.unset("XDG_DATA_HOME");
  env_.unset("HOME");
  // With no local data folder, TMPDIR decides where the report folder goes.
  env_.set("TMPDIR", (root_ / "tmp").string());
  fs::create_directories(root_ / "tmp");
  const auto in_temp = write_diag_report("t");
  ASSERT_TRUE(in_temp.ok()) << in_temp.error();
  EXPECT_EQ(in_temp.value(), (root_ / "tmp" / "诺维电竞仪表盘" / "diag.json").string());

  // A write failure is the system's message alone.
  fs::remove(root_ / "tmp" / "诺维电竞仪表盘" / "diag.json");
  fs::create_directories(root_ / "tmp" / "诺维电竞仪表盘" / "diag.json");
  EXPECT_EQ(write_diag_report("t").error(), "Is a directory");
}

}  // namespace
}  // namespace norvale

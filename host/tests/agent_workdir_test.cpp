/*
 * Calls the agent_workdir command through CommandDispatcher to check how a working folder for the
 * agent is picked, created or refused. SetUp points LOCALAPPDATA at the scratch folder, so the
 * default host data folder is made there. Folder problems come back as a successful dispatch whose
 * JSON has ok false and an error text. An argument of the wrong type fails the dispatch itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/commands.h"
#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using norvale::testing::EnvOverride;
using norvale::testing::ScratchFolder;
namespace fs = std::filesystem;

class AgentWorkdirTest : public ::testing::Test {
 protected:
  void SetUp() override { env.set("LOCALAPPDATA", (dir / "local").string()); }

  // Expects the dispatch to succeed and answers its JSON value, or null when it did not, so any
  // folder refusal must appear inside the JSON.
  nlohmann::json ask(const nlohmann::json& args) {
    auto result = dispatcher.dispatch("agent_workdir", args);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? nlohmann::json(result.value()) : nlohmann::json();
  }

  ScratchFolder dir;
  EnvOverride env;
  CommandDispatcher dispatcher;
};

TEST_F(AgentWorkdirTest, WithoutAFolderItIsTheHostDataFolderMadeReady) {
  const fs::path data = dir / "local" / "诺维电竞仪表盘";
  // A missing path, a null path and a blank one all pick the default; the local folder is removed
  // before each case so creation is checked anew.
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"path", nullptr}},
                                     nlohmann::json{{"path", "  "}}}) {
    fs::remove_all(dir / "local");
    EXPECT_EQ(ask(args), (nlohmann::json{{"ok", true}, {"path", data.string()}})) << args.dump();
    EXPECT_TRUE(fs::is_directory(data));
  }
}

TEST_F(AgentWorkdirTest, AChosenFolderIsCreatedWithItsParentsAndAnExistingOneIsKept) {
  const fs::path chosen = dir / "项目" / "门店 A" / "work";
  EXPECT_EQ(ask({{"path", chosen.string()}}),
            (nlohmann::json{{"ok", true}, {"path", chosen.string()}}));
  EXPECT_TRUE(fs::is_directory(chosen));
  // The second call on a folder that now holds a file must keep that file rather than recreate the
  // folder.
  std::ofstream(chosen / "keep.txt") << "x";
  EXPECT_EQ(ask({{"path", chosen.string()}})["ok"], true);
  EXPECT_TRUE(fs::exists(chosen / "keep.txt"));
}

TEST_F(AgentWorkdirTest, FoldersThatCannotServeAreReportedInChinese) {
  std::ofstream(dir / "a-file") << "x";

  auto relative = ask({{"path", "work/here"}});
  EXPECT_EQ(relative["ok"], false);
  EXPECT_EQ(relative["error"], "工作目录必须是绝对路径: work/here");
  // The relative path must not have been created under the test's current folder.
  EXPECT_FALSE(fs::exists(fs::current_path() / "work"));

  auto file = ask({{"path", (dir / "a-file").string()}});
  EXPECT_EQ(file["ok"], false);
  EXPECT_EQ(file["error"], "工作目录不是文件夹: " + (dir / "a-file").string());

  // A path under a regular file cannot be made, and this failure also echoes the requested path.
  auto under_file = ask({{"path", (dir / "a-file" / "sub").string()}});
  EXPECT_EQ(under_file["ok"], false);
  EXPECT_EQ(under_file["path"], (dir / "a-file" / "sub").string());
  EXPECT_TRUE(under_file["error"].get<std::string>().starts_with("无法创建工作目录: "));
}

TEST_F(AgentWorkdirTest, APathThatIsNotTextIsRefusedBeforeAnythingIsCreated) {
  // A number for path fails the dispatch before the default folder is made, since the local folder
  // still does not exist afterwards.
  auto result = dispatcher.dispatch("agent_workdir", {{"path", 5}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "参数类型错误: path 应为文本");
  EXPECT_FALSE(fs::exists(dir / "local"));
}

}  // namespace
}  // namespace norvale

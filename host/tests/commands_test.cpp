/*
 * Exercises CommandDispatcher through its public surface: the command table and its background
 * flags, argument checks that run before any handler, run_agent with a shell script standing in
 * for the agent, the resource-folder gate on read_server_config, and the window commands against a
 * fake WindowControl. Each fixture test points APPDATA, LOCALAPPDATA, TMPDIR and DSH_BIN into its
 * own scratch folder and switches into a working folder inside it, so any file a command writes
 * lands there. Chunk events reach the test only through the sink lambda given to the dispatcher's
 * constructor, which stores them in a ChunkLog.
 */
#include "host/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "host/address_file.h"
#include "host/tests/delivery_test_support.h"
#include "host/tests/fake_agent.h"

namespace norvale {
namespace {

using norvale::testing::ChunkLog;
using norvale::testing::EnvOverride;
using norvale::testing::ScratchFolder;
using norvale::testing::WorkingFolder;
using norvale::testing::write_all;
using norvale::testing::write_script;
namespace fs = std::filesystem;

// Every test gets its own folders for everything a command may touch.
class CommandsTest : public ::testing::Test {
 protected:
  // DSH_BIN names the script each test writes as the agent. USERPROFILE is removed so a value from
  // the outer environment cannot leak into a test. tmp is created here because nothing else makes
  // the folder TMPDIR names.
  void SetUp() override {
    env.set("APPDATA", (dir / "roaming").string());
    env.set("LOCALAPPDATA", (dir / "local").string());
    env.set("TMPDIR", (dir / "tmp").string());
    env.set("DSH_BIN", (dir / "dsh").string());
    env.unset("USERPROFILE");
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "cwd");
    // The working folder is switched only after the environment is in place. Because cwd is
    // declared after dir and env, it is destroyed before them, so the old working folder is
    // restored before the scratch folder is removed.
    cwd.emplace(dir / "cwd");
  }

  ScratchFolder dir;
  EnvOverride env;
  std::optional<WorkingFolder> cwd;
  ChunkLog events;
  // The sink fails the test for any event other than the chunk event. It stores each payload in
  // events, whose lock lets chunks arrive from any thread.
  CommandDispatcher dispatcher{[this](const std::string& event, const nlohmann::json& payload) {
    EXPECT_EQ(event, "agent://chunk");
    events.add(payload);
  }};
};

// The names are compared as sets, so the table's order does not matter, but a missing, extra or
// renamed command fails the test. A second set holds the commands flagged as background.
TEST(CommandTable, NamesEveryCommandAndWhichRunInTheBackground) {
  std::set<std::string> names, background;
  for (const auto& command : command_table()) {
    names.insert(command.name);
    if (command.background) background.insert(command.name);
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"run_agent", "agent_ping", "agent_workdir", "save_temp_image",
                                   "read_server_config", "write_server_config",
                                   "client_check_update", "client_cache_info", "client_clear_cache",
                                   "win_minimize", "win_toggle_maximize", "win_close",
                                   "win_start_dragging", "win_is_maximized", "diag_report"}));
  EXPECT_EQ(background,
            (std::set<std::string>{"run_agent", "agent_ping", "agent_workdir", "save_temp_image"}));

  // A default-constructed dispatcher is enough here. runs_in_background is false both for a
  // foreground command and for an unknown name, and has_command matches names case-sensitively.
  CommandDispatcher dispatcher;
  EXPECT_TRUE(dispatcher.runs_in_background("run_agent"));
  EXPECT_FALSE(dispatcher.runs_in_background("diag_report"));
  EXPECT_FALSE(dispatcher.runs_in_background("no_such_command"));
  EXPECT_FALSE(dispatcher.has_command("Run_Agent"));
}

// If the fake agent ever ran, it would leave agent-ran behind. The checks after the loop show that
// no case reached a handler and that no attachment, roaming or local folder was created. The cases
// cover an unknown name, a missing or null required key, wrong JSON types, an array as arguments,
// and null arguments, which are reported as a missing info key rather than as a non-object.
TEST_F(CommandsTest, RefusesBadArgumentsBeforeTheHandlerRuns) {
  write_script(dir / "dsh", "touch '" + (dir / "agent-ran").string() + "'\n");
  const std::vector<std::tuple<std::string, nlohmann::json, std::string>> cases = {
      {"nope", nlohmann::json::object(), "未知命令: nope"},
      {"run_agent", nlohmann::json::object(), "缺少参数: id"},
      {"run_agent", {{"id", "r"}}, "缺少参数: task"},
      {"run_agent", {{"id", "r"}, {"task", nullptr}}, "缺少参数: task"},
      {"run_agent", {{"id", 7}, {"task", "t"}}, "参数类型错误: id 应为文本"},
      {"run_agent", {{"id", "r"}, {"task", "t"}, {"workdir", 3}}, "参数类型错误: workdir 应为文本"},
      {"save_temp_image", {{"ext", "png"}}, "缺少参数: dataUrl"},
      {"save_temp_image", {{"dataUrl", "QUJD"}, {"ext", false}}, "参数类型错误: ext 应为文本"},
      {"write_server_config", {{"base", {"http://127.0.0.1:8911"}}}, "参数类型错误: base 应为文本"},
      {"diag_report", nlohmann::json::array({"info"}), "命令参数应为 JSON 对象"},
      {"diag_report", nullptr, "缺少参数: info"},
  };
  for (const auto& [name, args, error] : cases) {
    auto result = dispatcher.dispatch(name, args);
    ASSERT_FALSE(result.ok()) << name << " " << args.dump();
    EXPECT_EQ(result.error(), error) << name << " " << args.dump();
  }
  EXPECT_FALSE(fs::exists(dir / "agent-ran"));
  EXPECT_FALSE(fs::exists(dir / "tmp/norvale-dashboard-attachments"));
  EXPECT_FALSE(fs::exists(dir / "roaming"));
  EXPECT_FALSE(fs::exists(dir / "local"));
}

// A null ext is treated like an absent one, and the saved path still ends in .png. agent_ping
// accepts an unknown key and ignores it.
TEST_F(CommandsTest, OptionalArgumentsMayBeNullOrAbsentAndExtraKeysAreIgnored) {
  auto saved = dispatcher.dispatch("save_temp_image",
                                   {{"dataUrl", "data:image/png;base64,QUJD"}, {"ext", nullptr}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_THAT(saved.value().get<std::string>(), ::testing::EndsWith(".png"));

  auto pinged = dispatcher.dispatch("agent_ping", {{"unused", 1}});
  ASSERT_TRUE(pinged.ok());
  EXPECT_TRUE(pinged.value().contains("ok"));
}

// The script prints its working folder to stdout and one word to stderr. The command's result is
// the stdout text alone, newline included, compared against the canonical form of the work folder.
TEST_F(CommandsTest, RunAgentSendsChunkEventsThroughTheSink) {
  write_script(dir / "dsh", "echo \"in $(pwd)\"\necho warn >&2\n");
  fs::create_directories(dir / "work");
  auto result = dispatcher.dispatch(
      "run_agent", {{"id", "run-42"}, {"task", "t"}, {"workdir", (dir / "work").string()}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), "in " + fs::canonical(dir / "work").string() + "\n");
  auto chunks = events.payloads();
  // There are three chunks: stdout and stderr in either order, then done with empty text last. The
  // chunk text carries no trailing newline, so "stdout:in /…/work" lacks the "\n" that the result
  // has.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks.back(), nlohmann::json({{"id", "run-42"}, {"kind", "done"}, {"text", ""}}));
  EXPECT_THAT(events.lines(),
              ::testing::UnorderedElementsAre("stdout:in " + fs::canonical(dir / "work").string(),
                                              "stderr:warn", "done:"));
}

// A one-second limit against a thirty-second sleep forces the timeout. The same message becomes
// both the command's error and the only chunk, of kind error.
TEST_F(CommandsTest, RunAgentFailureIsTheCommandsError) {
  write_script(dir / "dsh", "sleep 30\n");
  AgentRunOptions options;
  options.time_limit = std::chrono::seconds(1);
  options.drain_grace = std::chrono::milliseconds(200);
  dispatcher.set_agent_options(options);
  auto result = dispatcher.dispatch("run_agent", {{"id", "r"}, {"task", "t"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "执行超时（1秒），已终止");
  EXPECT_THAT(events.lines(), ::testing::ElementsAre("error:执行超时（1秒），已终止"));
}

// The resource folder is process-wide. Before the dispatcher enables it, the command returns an
// empty string even though the file exists; afterwards it returns the file's exact text. The
// global is cleared right after the second dispatch, ahead of the assertions, so a failing ASSERT
// cannot leave it set for later tests.
TEST_F(CommandsTest, ReadServerConfigLooksInTheResourceFolderOnlyOnceEnabled) {
  write_all(dir / "resources/norvale-server.json", "{\"base\": \"http://127.0.0.1:1/api\"}");
  set_resource_folder(dir / "resources");
  auto text = dispatcher.dispatch("read_server_config", nlohmann::json::object());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "");

  dispatcher.set_resource_folder_enabled(true);
  text = dispatcher.dispatch("read_server_config", nlohmann::json::object());
  set_resource_folder(std::nullopt);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "{\"base\": \"http://127.0.0.1:1/api\"}");
}

// FakeWindow records every call by name. While failure is empty, toggle_maximize flips maximized
// and returns the new state, and is_maximized reports the state. Once failure is set, every method
// fails with that text.
class FakeWindow : public WindowControl {
 public:
  bool maximized = false;
  std::string failure;
  std::vector<std::string> calls;

  Result<Unit> minimize() override { return unit("minimize"); }
  Result<bool> toggle_maximize() override {
    calls.push_back("toggle_maximize");
    if (!failure.empty()) return Result<bool>::failure(failure);
    maximized = !maximized;
    return Result<bool>::success(maximized);
  }
  Result<bool> is_maximized() override {
    calls.push_back("is_maximized");
    if (!failure.empty()) return Result<bool>::failure(failure);
    return Result<bool>::success(maximized);
  }
  Result<Unit> close() override { return unit("close"); }
  Result<Unit> start_dragging() override { return unit("start_dragging"); }

 private:
  // unit() is the shared path for the three methods that return no value: it records the call and
  // then succeeds or fails.
  Result<Unit> unit(const std::string& call) {
    calls.push_back(call);
    if (!failure.empty()) return Result<Unit>::failure(failure);
    return Result<Unit>::success({});
  }
};

// Until set_window is called, every window command fails with the same message. With the fake
// registered, commands with no value return JSON null and the maximize ones return a boolean:
// toggling from false gives true, is_maximized then reports true, and the next toggle gives false.
// The fake must see the calls in exactly the dispatch order.
TEST_F(CommandsTest, WindowCommandsActOnTheRegisteredWindow) {
  const std::vector<std::string> names = {"win_minimize", "win_toggle_maximize", "win_close",
                                          "win_start_dragging", "win_is_maximized"};
  for (const auto& name : names) {
    auto result = dispatcher.dispatch(name, nlohmann::json::object());
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), "窗口尚未创建");
  }

  auto window = std::make_shared<FakeWindow>();
  dispatcher.set_window(window);
  const std::vector<std::pair<std::string, nlohmann::ordered_json>> expected = {
      {"win_minimize", nullptr},      {"win_toggle_maximize", true},   {"win_is_maximized", true},
      {"win_toggle_maximize", false}, {"win_start_dragging", nullptr}, {"win_close", nullptr},
  };
  for (const auto& [name, value] : expected) {
    auto result = dispatcher.dispatch(name, nlohmann::json::object());
    ASSERT_TRUE(result.ok()) << name << ": " << result.error();
    EXPECT_EQ(result.value(), value) << name;
  }
  EXPECT_THAT(window->calls, ::testing::ElementsAre("minimize", "toggle_maximize", "is_maximized",
                                                    "toggle_maximize", "start_dragging", "close"));

  window->failure = "window is gone";
  for (const auto& name : names) {
    auto result = dispatcher.dispatch(name, nlohmann::json::object());
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), "window is gone");  // the shell's text, without a prefix
  }
}

}  // namespace
}  // namespace norvale

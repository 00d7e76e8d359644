// Runs the built norvale-dashboard executable with "--invoke" and reads its JSON lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "host/commands.h"
#include "host/platform/process.h"
#include "host/tests/delivery_test_support.h"
#include "host/tests/fake_agent.h"

namespace norvale {
namespace {

using norvale::testing::read_all;
using norvale::testing::RefusingPort;
using norvale::testing::ScratchFolder;
using norvale::testing::write_all;
using norvale::testing::write_script;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Outcome of one run of the host executable. exit_code is -1 when the host was ended by a signal
// or could not be run. The other fields hold the parsed stdout JSON lines and the raw stderr and
// stdout.
struct Invocation {
  int exit_code = -1;
  std::vector<Json> lines;  // standard output, one JSON value per line
  std::string err;
  std::string out;
};

class InvokeTest : public ::testing::Test {
 protected:
  // Creates the working, temporary, roaming and local folders that the environment in run() points
  // at.
  void SetUp() override {
    for (const char* folder : {"cwd", "tmp", "roaming", "local"})
      fs::create_directories(dir / folder);
  }

  // Runs the host binary in dir/cwd with APPDATA, LOCALAPPDATA, TMPDIR and DSH_BIN pointed into
  // the scratch folder, waiting at most 120 seconds. Pass json_lines false for output that is not
  // JSON lines, such as --help or usage errors.
  Invocation run(std::vector<std::string> args, bool json_lines = true) {
    ProcessSpec spec;
    spec.program = NORVALE_DASHBOARD_BIN;
    spec.args = std::move(args);
    spec.workdir = dir / "cwd";
    spec.env = {{"APPDATA", (dir / "roaming").string()},
                {"LOCALAPPDATA", (dir / "local").string()},
                {"TMPDIR", (dir / "tmp").string()},
                {"DSH_BIN", (dir / "dsh").string()},
                {"USERPROFILE", std::nullopt}};
    auto captured = run_and_capture(spec, std::chrono::seconds(120));
    Invocation result;
    if (!captured) {
      ADD_FAILURE() << captured.error();
      return result;
    }
    // A death by signal counts as -1, so it never matches an expected exit code.
    result.exit_code = captured.value().status.signaled ? -1 : captured.value().status.code;
    result.out = captured.value().out;
    result.err = captured.value().err;
    if (!json_lines) return result;
    std::istringstream lines(result.out);
    // Every stdout line must parse as JSON; a line that does not is recorded as a failure and
    // parsing goes on.
    for (std::string line; std::getline(lines, line);) {
      try {
        result.lines.push_back(Json::parse(line));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not a JSON line: " << line;
      }
    }
    return result;
  }

  // One --invoke that must succeed with a single result line; answers the result.
  Json invoke_ok(const std::string& name, const Json& args = Json::object()) {
    Invocation call = run({"--invoke", name, args.dump()});
    EXPECT_EQ(call.exit_code, 0) << name << ": " << call.out << call.err;
    if (call.lines.size() != 1 || !call.lines[0].contains("result")) {
      ADD_FAILURE() << name << ": " << call.out;
      return nullptr;
    }
    return call.lines[0]["result"];
  }

  ScratchFolder dir;
};

TEST_F(InvokeTest, WritesAndReadsTheServerConfig) {
  // Before anything is written, the config reads as an empty string.
  EXPECT_EQ(invoke_ok("read_server_config"), "");

  // The base holds a backslash and a quote, so the written file shows how JSON escapes them.
  const Json written = invoke_ok("write_server_config", {{"base", "http://127.0.0.1:8911/a\\\"b"}});
  const fs::path file = dir / "roaming/com.norvale.esports.dashboard/norvale-server.json";
  EXPECT_EQ(written, file.string());
  // The file is pretty-printed with two-space indents, a fixed explanatory key ahead of base and a
  // final line feed. read_server_config answers this text unparsed.
  const std::string text =
      "{\n  \"_说明\": \"服务器地址配置（由软件写入）\",\n  \"base\": "
      "\"http://127.0.0.1:8911/a\\\\\\\"b\"\n}\n";
  EXPECT_EQ(read_all(file), text);
  EXPECT_EQ(invoke_ok("read_server_config"), text);
}

TEST_F(InvokeTest, UpdateCheckAgainstAnUnreachableServiceReportsTheReason) {
  RefusingPort closed;
  invoke_ok("write_server_config",
            {{"base", "http://127.0.0.1:" + std::to_string(closed.port()) + "/api"}});
  // An unreachable service still gives a result line rather than a command error.
  const Json status = invoke_ok("client_check_update");
  std::vector<std::string> keys;
  // ordered_json keeps keys in the order they were parsed, so the fixed order checked here is the
  // host's own.
  for (const auto& [key, value] : status.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("updated", "current", "latest", "notes", "error"));
  EXPECT_EQ(status["updated"], false);
  EXPECT_FALSE(status["error"].get<std::string>().empty());
}

TEST_F(InvokeTest, ReportsAndClearsTheCache) {
  const fs::path cache = dir / "local/诺维电竞仪表盘/client";
  // index.html holds 6 bytes and current.txt 2, which the files list must report, along with a
  // build value taken from current.txt.
  write_all(cache / "index.html", "<html>");
  write_all(cache / "current.txt", "b1");

  const Json info = invoke_ok("client_cache_info");
  EXPECT_EQ(info["cacheDir"], cache.string());
  EXPECT_EQ(info["build"], "b1");
  std::set<std::pair<std::string, int>> files;
  for (const auto& f : info["files"])
    files.insert({f["name"].get<std::string>(), f["size"].get<int>()});
  EXPECT_EQ(files, (std::set<std::pair<std::string, int>>{{"index.html", 6}, {"current.txt", 2}}));

  EXPECT_EQ(invoke_ok("client_clear_cache"), "已清除 " + cache.string());
  EXPECT_FALSE(fs::exists(cache));
  // Clearing a folder that is already gone succeeds with the same message.
  EXPECT_EQ(invoke_ok("client_clear_cache"), "已清除 " + cache.string());
  // After clearing, info still answers, with an empty files list.
  EXPECT_EQ(invoke_ok("client_cache_info")["files"], Json::array());
}

TEST_F(InvokeTest, SavesPicturesAndDiagnostics) {
  // TMPDIR from run() sends the picture into the scratch tmp folder.
  const Json path = invoke_ok("save_temp_image", {{"dataUrl", "data:image/png;base64,QUJD"}});
  EXPECT_THAT(path.get<std::string>(),
              ::testing::MatchesRegex((dir / "tmp").string() +
                                      "/norvale-dashboard-attachments/shot-[0-9]+\\.png"));
  EXPECT_EQ(read_all(path.get<std::string>()), "ABC");

  const std::string info = "{\"page\": \"诊断\", \"ok\": true}";
  // diag_report writes info verbatim to diag.json in the local data folder and answers that path.
  const Json diag = invoke_ok("diag_report", {{"info", info}});
  EXPECT_EQ(diag, (dir / "local/诺维电竞仪表盘/diag.json").string());
  EXPECT_EQ(read_all(diag.get<std::string>()), info);
}

TEST_F(InvokeTest, PingsAndRunsTheAgentWithItsEvents) {
  // The script answers --version on its own. Otherwise it echoes the third argument, writes a
  // stderr line, prints a blank line and then one more line.
  write_script(dir / "dsh",
               "if [ \"$1\" = --version ]; then echo 'dsh 2.0.1'; exit 0; fi\n"
               "echo \"task: $3\"\necho 'thinking' >&2\necho\necho done-line\n");
  EXPECT_EQ(invoke_ok("agent_ping"),
            Json({{"ok", true}, {"path", (dir / "dsh").string()}, {"version", "dsh 2.0.1"}}));

  // The task holds $(date) to show it reaches the agent unexpanded.
  Invocation call =
      run({"--invoke", "run_agent", Json({{"id", "run-7"}, {"task", "看看 $(date)"}}).dump()});
  EXPECT_EQ(call.exit_code, 0) << call.out << call.err;
  // Three chunks, the done chunk and the result make five lines; the blank line gives no chunk.
  ASSERT_EQ(call.lines.size(), 5u) << call.out;
  std::vector<std::string> stdout_events;
  // The stderr chunk may come before or after the stdout ones, so the first three lines are
  // compared unordered.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(call.lines[i]["event"], "agent://chunk");
    EXPECT_EQ(call.lines[i]["payload"]["id"], "run-7");
    stdout_events.push_back(call.lines[i]["payload"]["kind"].get<std::string>() + ":" +
                            call.lines[i]["payload"]["text"].get<std::string>());
  }
  EXPECT_THAT(stdout_events,
              ::testing::UnorderedElementsAre("stdout:task: 看看 $(date)", "stderr:thinking",
                                              "stdout:done-line"));
  EXPECT_EQ(call.lines[3], Json({{"event", "agent://chunk"},
                                 {"payload", {{"id", "run-7"}, {"kind", "done"}, {"text", ""}}}}));
  // The result holds only standard output, one line feed per line.
  EXPECT_EQ(call.lines[4], Json({{"result", "task: 看看 $(date)\ndone-line\n"}}));
}

TEST_F(InvokeTest, FailingRunAndPingKeepTheirOwnShapes) {
  // Exit code 3 with one stderr line: ping reports the whole stderr text.
  write_script(dir / "dsh", "echo 'no licence' >&2\nexit 3\n");
  const Json ping = invoke_ok("agent_ping");
  EXPECT_EQ(ping, Json({{"ok", false},
                        {"path", (dir / "dsh").string()},
                        {"error", "退出码 3"},
                        {"stderr", "no licence\n"}}));

  Invocation call = run({"--invoke", "run_agent", R"({"id": "r", "task": "t"})"});
  // A non-zero agent exit is still a successful command. It sends a stderr chunk and an error
  // chunk, then answers the empty stdout.
  EXPECT_EQ(call.exit_code, 0);
  ASSERT_EQ(call.lines.size(), 3u) << call.out;
  EXPECT_EQ(call.lines[1]["payload"]["text"], "进程退出码: 3");
  EXPECT_EQ(call.lines[2], Json({{"result", ""}}));

  call = run({"--invoke", "run_agent", R"({"id": "r", "task": "t", "workdir": "/no/such/dir"})"});
  // A working folder that does not exist fails the command with exit code 1 and a single error
  // line, with no chunks.
  EXPECT_EQ(call.exit_code, 1);
  ASSERT_EQ(call.lines.size(), 1u) << call.out;
  EXPECT_THAT(call.lines[0]["error"].get<std::string>(), StartsWith("无法启动 agent: "));
}

TEST_F(InvokeTest, EndingTheHostEndsTheAgentItStarted) {
  // Killed by a signal, or its reader gone (the next line it prints meets a closed pipe).
  for (const bool close_output : {false, true}) {
    SCOPED_TRACE(close_output ? "output closed" : "SIGTERM");
    const fs::path pid_file = dir / "agent.pid";
    fs::remove(pid_file);
    // The script records its background child's PID through a temporary file and a rename, so the
    // test never reads a half-written PID. It then prints tick every 0.2 seconds without end.
    write_script(dir / "dsh", "sleep 120 &\necho $! > '" + pid_file.string() + ".tmp'\nmv '" +
                                  pid_file.string() + ".tmp' '" + pid_file.string() +
                                  "'\nwhile true; do echo tick; sleep 0.2; done\n");
    ProcessSpec spec;
    spec.program = NORVALE_DASHBOARD_BIN;
    spec.args = {"--invoke", "run_agent", R"({"id": "r", "task": "t"})"};
    spec.env = {{"DSH_BIN", (dir / "dsh").string()}};
    auto started = ChildProcess::start(spec);
    ASSERT_TRUE(started.ok()) << started.error();
    ChildProcess host = std::move(started).value();
    // The test holds the read end of the host's stdout; dropping it later closes the pipe.
    UniqueFd host_output = host.take_stdout();
    // Waits up to 500 × 20 ms, about 10 seconds, for the agent to be running.
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(pid_file));
    if (close_output) {
      host_output.reset();
    } else {
      ::kill(host.pid(), SIGTERM);
    }
    auto status = host.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.value().signaled);
    // With the output closed, the host's next write of a tick chunk raises SIGPIPE, so it dies by
    // that signal; otherwise it dies by SIGTERM.
    EXPECT_EQ(status.value().code, close_output ? SIGPIPE : SIGTERM);
    std::string pid = read_all(pid_file);
    // Either way, the sleep the agent started must end too.
    EXPECT_TRUE(norvale::testing::process_ends(pid.substr(0, pid.find('\n'))));
  }
}

TEST_F(InvokeTest, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string error;  // the {"error"} line, or text expected on standard error
  };
  // Exit code 1 means the command ran and failed with a JSON error line on stdout. Exit code 2
  // means the command line itself was bad, reported on stderr with stdout empty. Only prefixes are
  // matched, so parser detail may follow the bad-JSON message.
  const std::vector<Case> cases = {
      {{"--invoke", "no_such_command"}, 1, "未知命令: no_such_command"},
      {{"--invoke", "diag_report"}, 1, "缺少参数: info"},
      {{"--invoke", "diag_report", "{\"info\": 5}"}, 1, "参数类型错误: info 应为文本"},
      {{"--invoke", "diag_report", "{info}"}, 1, "参数不是合法 JSON: "},
      {{"--invoke", "win_close"}, 1, "窗口尚未创建"},
      {{"--invoke"}, 2, "--invoke 需要一个命令名"},
      {{"--frobnicate"}, 2, "未知选项: --frobnicate"},
  };
  for (const auto& c : cases) {
    // JSON lines are parsed only where an error line is expected.
    Invocation call = run(c.args, c.exit_code == 1);
    EXPECT_EQ(call.exit_code, c.exit_code) << c.args[0];
    if (c.exit_code == 1) {
      ASSERT_EQ(call.lines.size(), 1u) << call.out;
      EXPECT_THAT(call.lines[0]["error"].get<std::string>(), StartsWith(c.error));
    } else {
      EXPECT_EQ(call.out, "");
      EXPECT_THAT(call.err, HasSubstr(c.error));
    }
  }

  Invocation help = run({"--help"}, false);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("--invoke"));
  // The help text must name every command in command_table.
  for (const auto& command : command_table()) EXPECT_THAT(help.out, HasSubstr(command.name));
}

}  // namespace
}  // namespace norvale

/*
 * Drives run_agent, locate_agent, decode_output_line and agent_ping against a shell script written
 * in place of the dsh agent, then checks the chunks each run streams and the text it answers. The
 * fixture points DSH_BIN at that script and clears APPDATA and USERPROFILE, so only the scratch
 * folder can supply an agent. Each run() call rewrites the script before starting it. Chunk
 * payloads pass through ChunkLog, whose lines read "kind:text", so a test can assert the exact
 * event order. Process tests read PIDs the script records to prove that children the agent started
 * were ended.
 */
#include "host/agent/agent_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "host/tests/delivery_test_support.h"
#include "host/tests/fake_agent.h"

namespace norvale {
namespace {

using norvale::testing::ChunkLog;
using norvale::testing::EnvOverride;
using norvale::testing::process_ends;
using norvale::testing::read_all;
using norvale::testing::ScratchFolder;
using norvale::testing::write_script;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

class AgentRunnerTest : public ::testing::Test {
 protected:
  // Without APPDATA and USERPROFILE, the only places left to search are PATH, kept to system
  // folders, and DSH_BIN, which names the script that run() writes. The 20-second limit keeps a
  // hung run from stalling the suite.
  void SetUp() override {
    env.unset("APPDATA");
    env.unset("USERPROFILE");
    env.set("PATH", "/usr/bin:/bin");
    env.set("DSH_BIN", (dir / "dsh").string());
    options.time_limit = std::chrono::seconds(20);
    options.drain_grace = std::chrono::milliseconds(300);
  }

  // Writes script as the agent, then runs it for request id run-1 with the given task and working
  // folder, feeding every chunk payload into log. The Result carries the collected standard output
  // or the failure text.
  Result<std::string> run(const std::string& script, const std::string& task = "task",
                          std::optional<std::string> workdir = std::nullopt) {
    write_script(dir / "dsh", script);
    return run_agent(
        {"run-1", task, std::move(workdir)}, [this](const nlohmann::json& p) { log.add(p); },
        options);
  }

  ScratchFolder dir;
  EnvOverride env;
  AgentRunOptions options;
  ChunkLog log;
};

TEST_F(AgentRunnerTest, StreamsNonBlankLinesAndAnswersTheStandardOutput) {
  // Blank lines are skipped, CR LF loses its CR, invalid UTF-8 shows "?" per byte pair, and the
  // last line needs no line feed.
  auto result = run("printf 'a\\n\\n   \\nb\\r\\n\\377\\303(z\\n中文\\nc'\n");
  ASSERT_TRUE(result.ok()) << result.error();
  // The answer rebuilds standard output with one line feed per kept line, so the unterminated "c"
  // gains a trailing line feed and the blank lines vanish here too.
  EXPECT_EQ(result.value(), "a\nb\n?(z\n中文\nc\n");
  EXPECT_THAT(log.lines(), ElementsAre("stdout:a", "stdout:b", "stdout:?(z", "stdout:中文",
                                       "stdout:c", "done:"));
  // Every chunk, the done chunk included, carries the request id.
  for (const auto& payload : log.payloads()) EXPECT_EQ(payload["id"], "run-1");
}

TEST_F(AgentRunnerTest, NonZeroExitEndsWithAnErrorChunkAndStillAnswersTheOutput) {
  // The whitespace-only stderr line is dropped like a blank stdout line, so only "bad thing" shows
  // up as a stderr chunk.
  auto result = run("echo out\necho 'bad thing' >&2\necho '  ' >&2\nexit 2\n");
  // A non-zero exit is not a failed Result: the output is still answered, and the exit code
  // travels only in the final error chunk.
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), "out\n");
  EXPECT_THAT(log.lines("stderr"), ElementsAre("stderr:bad thing"));
  EXPECT_EQ(log.lines().back(), "error:进程退出码: 2");
  // Three chunks in all: one stdout, one stderr and the error chunk, with no done chunk after it.
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(AgentRunnerTest, RunPastTheTimeLimitIsEndedWithEverythingItStarted) {
  options.time_limit = std::chrono::seconds(1);
  const fs::path pid_file = dir / "child.pid";
  // The script prints a line, starts a 60-second sleep in the background, records its PID and
  // waits, so only the 1-second limit can end it.
  auto result = run("echo started\nsleep 60 &\necho $! > '" + pid_file.string() + "'\nwait\n");
  // Past the limit the Result itself fails, unlike a non-zero exit, and the same text goes out as
  // the last chunk after the line already streamed.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "执行超时（1秒），已终止");
  EXPECT_THAT(log.lines(), ElementsAre("stdout:started", "error:执行超时（1秒），已终止"));
  // The background sleep was started by the agent, so its ending shows that more than the shell
  // was killed; only the first line of the PID file is used.
  EXPECT_TRUE(process_ends(read_all(pid_file).substr(0, read_all(pid_file).find('\n'))));
}

TEST_F(AgentRunnerTest, ChildLeftHoldingThePipesDoesNotHangTheRun) {
  const fs::path pid_file = dir / "child.pid";
  // A child in the agent's process group is ended; one that left the group (setsid) is cut off.
  for (const std::string starter : {"sleep 120 &", "setsid sleep 120 &"}) {
    SCOPED_TRACE(starter);
    log.clear();
    const auto began = std::chrono::steady_clock::now();
    // The agent exits at once while its child, holding the inherited output pipes, sleeps for 120
    // seconds; the last printed line has no line feed.
    auto result = run(starter + "\necho $! > '" + pid_file.string() +
                      "'\necho finished\nprintf 'last line'\nexit 0\n");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), "finished\nlast line\n");
    EXPECT_THAT(log.lines(), ElementsAre("stdout:finished", "stdout:last line", "done:"));
    // Sixty seconds is half the child's sleep, so passing shows the run finished after the agent
    // exited instead of waiting for the child to close the pipes.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    std::string pid = read_all(pid_file);
    pid = pid.substr(0, pid.find('\n'));
    // The setsid child is outside the agent's group and survives the run, so the test kills it
    // itself; the other child must already be gone.
    if (starter.starts_with("setsid")) {
      ::kill(std::stoi(pid), SIGKILL);
    } else {
      EXPECT_TRUE(process_ends(pid));
    }
  }
}

TEST_F(AgentRunnerTest, TaskFullOfShellCharactersArrivesAsOneUnchangedArgument) {
  // Quotes, command substitution, backticks, globs, redirections, a backslash and a line feed
  // would all change meaning if a shell parsed them.
  const std::string task =
      "改一下\"标题\"; rm -rf / && echo $(whoami) `id` 'single' $HOME \\ | > x\nsecond line *";
  auto result =
      run("echo \"$#:$1:$2\"\nprintf '%s' \"$3\" > '" + (dir / "task.txt").string() + "'\n", task);
  ASSERT_TRUE(result.ok()) << result.error();
  // "3:--profile:headless" shows the agent is called with --profile headless followed by the task
  // as one argument.
  EXPECT_EQ(result.value(), "3:--profile:headless\n");
  EXPECT_EQ(read_all(dir / "task.txt"), task);
}

TEST_F(AgentRunnerTest, RunsInTheWorkingFolderWithTheAgentEnvironment) {
  const fs::path work = dir / "work folder";
  fs::create_directories(work);
  // The folder name holds a space; the script reports the folder it runs in and two variables the
  // runner sets for the agent.
  auto result = run("pwd\necho \"$PYTHONIOENCODING|$NODE_OPTIONS\"\n", "t", work.string());
  ASSERT_TRUE(result.ok()) << result.error();
  // Compared with the canonical form of the folder; the variables must read PYTHONIOENCODING=utf-8
  // and NODE_OPTIONS=--no-warnings.
  EXPECT_EQ(result.value(), fs::canonical(work).string() + "\nutf-8|--no-warnings\n");
}

TEST_F(AgentRunnerTest, StartFailureSendsNoEvents) {
  // A working folder that does not exist fails before anything starts, so no chunk is sent and the
  // script's echo never runs.
  auto result = run("echo never\n", "t", (dir / "missing").string());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "无法启动 agent: 工作目录不存在: " + (dir / "missing").string());
  EXPECT_TRUE(log.payloads().empty());

  // No agent anywhere: "dsh" by name cannot be started either.
  fs::remove(dir / "dsh");
  // With dsh removed and PATH naming a folder that does not exist, neither DSH_BIN nor the PATH
  // search finds an agent.
  env.set("PATH", (dir / "empty").string());
  result = run_agent(
      {"run-2", "t", std::nullopt}, [&](const nlohmann::json& p) { log.add(p); }, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), std::string("无法启动 agent: ") + kAgentMissing);
  EXPECT_TRUE(log.payloads().empty());
}

TEST_F(AgentRunnerTest, WorkingFolderThatCannotServeIsRefusedBeforeTheAgentStarts) {
  // The host's own working folder holds a "work" folder: a relative path must still not reach it.
  const fs::path host_dir = dir / "host";
  fs::create_directories(host_dir / "work");
  // Restores the process's working folder on every exit from the test, a failed ASSERT included,
  // because the cases below run with host_dir as the current folder.
  struct BackToFolder {
    fs::path folder = fs::current_path();
    ~BackToFolder() { fs::current_path(folder); }
  } back;
  fs::current_path(host_dir);
  norvale::testing::write_all(dir / "a-file", "x");
  // Relative forms, the empty string among them, fail as not absolute; an existing regular file
  // fails as not a folder.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"work", "工作目录必须是绝对路径: work"},
      {"./work", "工作目录必须是绝对路径: ./work"},
      {"", "工作目录必须是绝对路径: "},
      {(dir / "a-file").string(), "工作目录不是文件夹: " + (dir / "a-file").string()},
  };
  const fs::path ran = dir / "ran";
  // Each case must fail with no chunk and without the script touching ran, which proves the folder
  // is checked before the agent starts.
  for (const auto& [workdir, error] : cases) {
    auto result = run("touch '" + ran.string() + "'\n", "t", workdir);
    ASSERT_FALSE(result.ok()) << workdir;
    EXPECT_EQ(result.error(), error);
    EXPECT_TRUE(log.payloads().empty()) << workdir;
    EXPECT_FALSE(fs::exists(ran)) << workdir;
  }
}

TEST_F(AgentRunnerTest, PackageEntryBesideTheProgramRunsThroughNode) {
  // A bin.js written under node_modules beside dsh makes the runner start it with node instead of
  // the script; bin.js prints the arguments it received as JSON.
  norvale::testing::write_all(dir / "node_modules/@deepseek-ai/dsh/lib/bin.js",
                              "console.log(JSON.stringify(process.argv.slice(2)));\n");
  auto result = run("echo 'not through node'\n", "a \"quoted\" task");
  ASSERT_TRUE(result.ok()) << result.error();
  // The script's echo never appears; node received --profile, headless and the task with its
  // quotes intact.
  EXPECT_EQ(result.value(), "[\"--profile\",\"headless\",\"a \\\"quoted\\\" task\"]\n");
}

TEST_F(AgentRunnerTest, LocatesTheAgentInOrder) {
  const fs::path appdata = dir / "roaming";
  const fs::path profile = dir / "profile";
  const fs::path bin = dir / "bin";
  env.set("APPDATA", appdata.string());
  env.set("USERPROFILE", profile.string());
  // PATH starts with a folder that does not exist, then an empty entry, then bin, and DSH_BIN
  // names a file not yet written.
  env.set("PATH", (dir / "empty").string() + "::" + bin.string());
  env.set("DSH_BIN", (dir / "missing-dsh").string());

  // Each file written below wins over every one written before it, so the checks climb from the
  // lowest priority, the PATH search, up to DSH_BIN.
  EXPECT_EQ(locate_agent(), std::nullopt);
  write_script(bin / "dsh", "");
  EXPECT_EQ(locate_agent(), bin / "dsh");
  write_script(profile / ".local/bin/dsh.exe", "");
  EXPECT_EQ(locate_agent(), profile / ".local/bin/dsh.exe");
  write_script(profile / "AppData/Roaming/npm/dsh.cmd", "");
  EXPECT_EQ(locate_agent(), profile / "AppData/Roaming/npm/dsh.cmd");
  write_script(appdata / "npm/dsh", "");
  EXPECT_EQ(locate_agent(), appdata / "npm/dsh");
  write_script(appdata / "npm/dsh.cmd", "");
  EXPECT_EQ(locate_agent(), appdata / "npm/dsh.cmd");
  write_script(dir / "missing-dsh", "");
  EXPECT_EQ(locate_agent(), dir / "missing-dsh");
}

TEST(AgentOutputLine, DecodesLikeTheAgentPanelExpects) {
  // Trailing carriage returns are cut while an inner one is kept; bytes that are not valid UTF-8,
  // the overlong form C0 80 among them, turn into question marks.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"中文 ok", "中文 ok"},
      {"x\r\r", "x"},
      {"a\rb", "a\rb"},
      {"\xff", "?"},
      {"ab\xe4\xb8", "ab?"},
      {"\xe4\xb8\xad"
       "A\xff",
       "???"},  // one bad byte spoils the whole line
      {"\xff\r\r", "?"},
      {"\xc0\x80", "?"},
      {"\xed\xa0\x80z", "??"},  // a surrogate is not valid UTF-8
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(decode_output_line(bytes), expected) << "bytes: " << bytes;
  }
}

TEST_F(AgentRunnerTest, PingReportsVersionOrFailure) {
  // The script echoes ping's first argument back, so the version shows both that leading spaces
  // are trimmed and that ping passes --version.
  write_script(dir / "dsh", "echo \"  dsh 1.4.2 $1\"\n");
  auto answer = agent_ping();
  EXPECT_EQ(answer.dump(), nlohmann::ordered_json({{"ok", true},
                                                   {"path", (dir / "dsh").string()},
                                                   {"version", "dsh 1.4.2 --version"}})
                               .dump());

  // 150 two-byte characters and 200 letters: 300 characters, not bytes, are kept.
  std::string long_err;
  for (int i = 0; i < 150; ++i) long_err += "é";
  long_err += std::string(200, 'x');
  // The long text goes to stderr with exit code 1, which ping reports as a failure with its stderr
  // cut short.
  write_script(dir / "dsh", "printf '%s' '" + long_err + "' >&2\nexit 1\n");
  answer = agent_ping();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "退出码 1");
  // The kept 300 characters are the 150 two-byte é, which take 300 bytes, plus 150 x, hence the
  // first 450 bytes.
  EXPECT_EQ(answer["stderr"], long_err.substr(0, 300 + 150));
  EXPECT_FALSE(answer.contains("version"));

  fs::remove(dir / "dsh");
  // With no dsh anywhere, path is null, the error is kAgentMissing and no stderr field is given.
  answer = agent_ping();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_TRUE(answer["path"].is_null());
  EXPECT_EQ(answer["error"], kAgentMissing);
  EXPECT_FALSE(answer.contains("stderr"));
}

}  // namespace
}  // namespace norvale

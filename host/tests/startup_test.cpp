// The start-up sequence on a fake shell: front-end choice, printed lines, window geometry,
// address injection, the window's options, the run-time grant and the second-start hand-over.
#include "host/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "host/commands.h"

namespace norvale {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// FakeWindow appends the name of each window operation to a log that the caller owns, so a test
// can check the exact order of calls. Only maximize and unmaximize change the flag that
// is_maximized reports back, and the toggle command's answers are checked through that flag.
class FakeWindow : public ShellWindow {
 public:
  // The reference must outlive the window. FakeApp passes its own log and owns the window, so the
  // two live and die together.
  explicit FakeWindow(std::vector<std::string>& log) : log_(log) {}
  Status minimize() override { return record("minimize"); }
  Status maximize() override {
    maximized = true;
    return record("maximize");
  }
  Status unmaximize() override {
    maximized = false;
    return record("unmaximize");
  }
  Status unminimize() override { return record("unminimize"); }
  Status show() override { return record("show"); }
  Status set_focus() override { return record("set_focus"); }
  Status close() override { return record("close"); }
  Status start_dragging() override { return record("start_dragging"); }
  Result<bool> is_maximized() override { return Result<bool>::success(maximized); }

  bool maximized = false;
  std::string failure;  // when set, every operation fails with it

 private:
  // The call is logged before the outcome is decided, so a failing call still shows up in the log.
  // The end-to-end test depends on this: after failure is set, "minimize" is logged and its error
  // is still returned.
  Status record(const char* what) {
    log_.push_back(what);
    return failure.empty() ? status_ok() : Status::failure(failure);
  }
  std::vector<std::string>& log_;
};

// FakeApp stands in for the shell application. It reports a monitor size and records each bridge
// grant as one "identifier url first-label" string. A window can only be created under the label
// "main". A non-empty grant_error or create_error makes that one call fail.
class FakeApp : public ShellApp {
 public:
  std::optional<MonitorSize> primary_monitor_size() override { return monitor; }
  Status grant_bridge_access(const std::string& identifier, const std::string& url,
                             const std::vector<std::string>& labels) override {
    // labels.at(0) throws when the label list is empty, so a grant without labels ends the test
    // instead of passing quietly.
    grants.push_back(identifier + " " + url + " " + labels.at(0));
    return grant_error.empty() ? status_ok() : Status::failure(grant_error);
  }
  Status create_window(const WindowOptions& options) override {
    // A failed creation leaves created empty and main null, and the failure tests use that to show
    // no window was made.
    if (!create_error.empty()) return Status::failure(create_error);
    created = options;
    // Each successful creation replaces any earlier window, and the new window logs into this
    // app's log.
    main = std::make_unique<FakeWindow>(log);
    return status_ok();
  }
  ShellWindow* window(const std::string& label) override {
    // Only "main" resolves; any other label gives null, as a shell without that window would.
    return label == "main" ? main.get() : nullptr;
  }

  // 1920×1080 is the default, and the geometry table maps it to a 1440×900 window.
  std::optional<MonitorSize> monitor = MonitorSize{1920, 1080};
  std::string grant_error, create_error;
  std::vector<std::string> grants, log;
  std::optional<WindowOptions> created;
  std::unique_ptr<FakeWindow> main;
};

// FakeShell keeps every callback the host registers instead of running it. run() then plays the
// stored setup step against its own FakeApp and afterwards calls during_run, so a test can
// dispatch commands while the window exists. second_instance is kept so the test can fire a second
// start later.
class FakeShell : public Shell {
 public:
  void on_second_instance(std::function<void(ShellApp&)> callback) override {
    second_instance = std::move(callback);
  }
  void register_commands(BridgeCommands c) override { commands = std::move(c); }
  void on_setup(std::function<Status(ShellApp&)> step) override { setup = std::move(step); }
  PageEventSink event_sink() override {
    // The sink captures this, so it must not be called after the FakeShell is gone. Only event
    // names are kept; payloads are dropped.
    return [this](const std::string& event, const nlohmann::json&) { events.push_back(event); };
  }
  Status run() override {
    // A start error returns before setup, so no window or grant is ever made.
    if (!start_error.empty()) return Status::failure(start_error);
    // setup is called unchecked, so on_setup must have been called first; an empty std::function
    // throws bad_function_call here.
    auto done = setup(app);
    // A setup failure returns before during_run, just as a real start would end without running.
    if (!done) return done;
    if (during_run) during_run();
    return status_ok();
  }

  FakeApp app;
  std::function<void(ShellApp&)> second_instance;
  BridgeCommands commands;
  std::function<Status(ShellApp&)> setup;
  std::function<void()> during_run;
  std::vector<std::string> events;
  std::string start_error;
};

// The text is split on '\n' only, and a trailing newline adds no empty last element. So "a\nb\n"
// yields {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets a fresh temporary folder and StartupServices whose callbacks read the fixture's
// fields when they are called. A test can therefore change status, loopback or config_text after
// SetUp and the services will see the change.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array, not
    // a string literal.
    char pattern[] = "/tmp/norvale-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // The callback returns whatever status holds at the moment it is called.
    services.check_for_update = [this] { return status; };
    services.cache_folder = [this] { return folder / "client"; };
    // Every folder the host asks to serve is recorded, so tests can check that the cache folder
    // was served, and how many times.
    services.start_loopback_service = [this](const fs::path& served) {
      served_folders.push_back(served);
      return loopback;
    };
    services.read_server_config = [this] { return config_text; };
  }
  void TearDown() override { fs::remove_all(folder); }

  // It is index.html inside the client folder that makes the cache count as a build; an empty
  // client folder is not enough.
  void cache_index_html() {
    fs::create_directories(folder / "client");
    std::ofstream(folder / "client" / "index.html") << "<!doctype html>";
  }

  fs::path folder;
  UpdateStatus status;
  // The loopback start succeeds with this address by default, and the address then shows up in the
  // source line and in the grant.
  Result<std::string> loopback = Result<std::string>::success("http://127.0.0.1:17650");
  std::string config_text = "{\"base\": \"http://127.0.0.1:8911/api\"}";
  std::vector<fs::path> served_folders;
  StartupServices services;
  // A page folder that yields no path, which is what the embedded build uses.
  PageFolder no_build = [] { return std::optional<fs::path>(); };
};

// From the rows, each side is 90% of the monitor, capped at 1440×900. For example, 1600×899 gives
// min(1440, 1440) × min(900, 809.1) = 1440×809.1. Monitors narrower than 1280 get their full size
// and are maximized. A missing monitor is sized like 1366×768. The printed line shows whole
// numbers only.
TEST(WindowGeometry, FollowsThePrimaryMonitor) {
  struct Case {
    std::optional<MonitorSize> monitor;
    double width, height;
    bool maximize;
    const char* line;
  };
  const Case cases[] = {
      {MonitorSize{1920, 1080}, 1440, 900, false, "[窗口] 尺寸 1440×900"},
      {MonitorSize{1600, 900}, 1440, 900, false, "[窗口] 尺寸 1440×900"},
      {MonitorSize{1600, 899}, 1440, 809.1, false, "[窗口] 尺寸 1440×809"},
      {MonitorSize{1366, 768}, 1229.4, 691.2, false, "[窗口] 尺寸 1229×691"},
      {std::nullopt, 1229.4, 691.2, false, "[窗口] 尺寸 1229×691"},
      {MonitorSize{2560, 800}, 1440, 720, false, "[窗口] 尺寸 1440×720"},
      {MonitorSize{1280, 720}, 1152, 648, false, "[窗口] 尺寸 1152×648"},
      {MonitorSize{1279, 1024}, 1279, 1024, true, "[窗口] 尺寸 1279×1024（小屏，已最大化）"},
      {MonitorSize{1024, 768}, 1024, 768, true, "[窗口] 尺寸 1024×768（小屏，已最大化）"},
  };
  for (const auto& c : cases) {
    const WindowGeometry g = window_geometry(c.monitor);
    // Each case is named by its monitor size, so a failure message names the row that broke.
    const std::string name =
        c.monitor ? std::to_string(c.monitor->width) + "x" + std::to_string(c.monitor->height)
                  : "no monitor";
    EXPECT_DOUBLE_EQ(g.width, c.width) << name;
    EXPECT_DOUBLE_EQ(g.height, c.height) << name;
    EXPECT_EQ(g.maximize, c.maximize) << name;
    EXPECT_EQ(size_line(g), c.line) << name;
  }
}

TEST(AddressInjection, EscapesBackslashesApostrophesAndLineEnds) {
  // Each apostrophe becomes \' and each backslash is doubled. So the config's two backslashes
  // become four inside the JavaScript string literal, and the trailing "\r\n" becomes the
  // two-character escape \n.
  EXPECT_EQ(server_injection_script("{\"base\": \"http://a'b\\\\c\"}\r\n"),
            "window.__NORVALE_SERVER__ = '{\"base\": \"http://a\\'b\\\\\\\\c\"}\\n';");
  // Backslashes are doubled before apostrophes are escaped, so "\'" stays two characters.
  EXPECT_EQ(server_injection_script("\\'"), "window.__NORVALE_SERVER__ = '\\\\\\'';");
  // "\r\n" and a lone "\n" both become \n, while a lone "\r" is dropped. So "a\r\nb\rc\n" gives
  // a\nbc\n.
  EXPECT_EQ(server_injection_script("a\r\nb\rc\n"), "window.__NORVALE_SERVER__ = 'a\\nbc\\n';");
  // The untrimmed text is injected once it is not blank.
  EXPECT_EQ(server_injection_script("  \"x\" "), "window.__NORVALE_SERVER__ = '  \"x\" ';");
  // Empty or whitespace-only config text gives no script at all, so nothing is injected into the
  // page.
  EXPECT_EQ(server_injection_script(""), std::nullopt);
  EXPECT_EQ(server_injection_script(" \r\n\t "), std::nullopt);
}

// The error line wins over "already the latest" while updated is false. Once updated is true, the
// updated line wins even though the error is still set. Empty notes print as "（无说明）".
TEST(UpdateLines, ReportTheOutcomeAndTheSource) {
  UpdateStatus s;
  s.current = "b2";
  EXPECT_EQ(update_line(s), "[更新] 已是最新版本 b2");
  s.error = "跳过更新（找不到 norvale-server.json）";
  EXPECT_EQ(update_line(s), "[更新] 跳过更新（找不到 norvale-server.json）");
  s.updated = true;
  EXPECT_EQ(update_line(s), "[更新] 已更新到 b2（无说明）");
  s.notes = "修复";
  EXPECT_EQ(update_line(s), "[更新] 已更新到 b2（修复）");
  // An empty address means the embedded build without a cache, or the cached build with one. A
  // non-empty address names the loopback service.
  EXPECT_EQ(source_line("", false), "[更新] 前端来源: exe 内置版本");
  EXPECT_EQ(source_line("", true), "[更新] 前端来源: 缓存版本");
  EXPECT_EQ(source_line("http://127.0.0.1:17650", true),
            "[更新] 前端来源: 本地服务 http://127.0.0.1:17650");
}

// A client folder without index.html falls back to the embedded build. No service is started and
// no error is set.
TEST_F(StartupTest, UsesTheEmbeddedBuildWithoutACachedIndexHtml) {
  fs::create_directories(folder / "client");
  EXPECT_EQ(choose_front_end(status, services), "");
  EXPECT_TRUE(served_folders.empty());
  EXPECT_EQ(status.error, "");
}

TEST_F(StartupTest, ServesTheCacheFolderWhenItHoldsIndexHtml) {
  cache_index_html();
  EXPECT_EQ(choose_front_end(status, services), "http://127.0.0.1:17650");
  EXPECT_THAT(served_folders, ElementsAre(folder / "client"));
}

// When the loopback service fails, an empty address is returned and the failure lands in
// status.error. A status that already holds an error keeps it, so only the first failure is
// reported.
TEST_F(StartupTest, ALoopbackFailureIsReportedOnceAndTheWindowStillShowsTheCachedBuild) {
  cache_index_html();
  loopback = Result<std::string>::failure("Address in use");
  EXPECT_EQ(choose_front_end(status, services), "");
  EXPECT_EQ(status.error, "本地服务启动失败: Address in use");

  UpdateStatus earlier;
  earlier.error = "清单请求失败";
  EXPECT_EQ(choose_front_end(earlier, services), "");
  EXPECT_EQ(earlier.error, "清单请求失败");
}

// An embedded window on a 1024×768 monitor is maximized. It gets no grant because there is no
// loopback address. The server config reaches the page as an init script that runs before the page
// loads.
TEST_F(StartupTest, SetsUpTheEmbeddedWindow) {
  FakeApp app;
  app.monitor = MonitorSize{1024, 768};
  std::ostringstream out;
  ASSERT_TRUE(setup_main_window(app, "", no_build, services.read_server_config, out).ok());
  EXPECT_THAT(lines_of(out.str()),
              ElementsAre("[窗口] 加载: index.html", "[窗口] 尺寸 1024×768（小屏，已最大化）",
                          "[窗口] 已注入服务器配置（同步，页面加载前生效）"));
  EXPECT_TRUE(app.grants.empty());
  ASSERT_TRUE(app.created);
  const WindowOptions& w = *app.created;
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.start_page.embedded);
  EXPECT_EQ(w.start_page.location, "index.html");
  EXPECT_EQ(w.title, "诺维电竞仪表盘");
  EXPECT_EQ(w.width, 1024);
  EXPECT_EQ(w.height, 768);
  // The minimum size is fixed at 900×600, whatever the monitor.
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.centered);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.maximized);
  EXPECT_EQ(w.background.red, 9);
  EXPECT_EQ(w.background.green, 9);
  EXPECT_EQ(w.background.blue, 11);
  EXPECT_EQ(w.background.alpha, 255);
  ASSERT_TRUE(w.page_folder);
  // The page folder callable exists for the embedded build but yields no path.
  EXPECT_FALSE(w.page_folder());
  EXPECT_THAT(
      w.init_scripts,
      ElementsAre("window.__NORVALE_SERVER__ = '{\"base\": \"http://127.0.0.1:8911/api\"}';"));
}

// The cached build is shown under the page scheme too, so that the page's storage keeps one
// origin whichever build is shown and whichever port the loopback service got.
TEST_F(StartupTest, ShowsACachedBuildUnderThePageSchemeAndGrantsTheLoopbackAddress) {
  FakeApp app;
  // Blank config text: no init script, and a warning line is printed instead.
  config_text = " \r\n";
  std::ostringstream out;
  const PageFolder cached = [this] { return std::optional<fs::path>(folder / "client"); };
  ASSERT_TRUE(
      setup_main_window(app, "http://127.0.0.1:41234", cached, services.read_server_config, out)
          .ok());
  // A loopback address is granted to the "main" window before the window is created; the printed
  // lines show the grant before the size.
  EXPECT_THAT(app.grants, ElementsAre("norvale-localhost http://127.0.0.1:41234 main"));
  EXPECT_THAT(
      lines_of(out.str()),
      ElementsAre("[窗口] 加载: index.html（缓存版本）",
                  "[窗口] 已为 http://127.0.0.1:41234 动态授权（ACL remote）",
                  "[窗口] 尺寸 1440×900",
                  "[窗口] ⚠️ 未读到 norvale-server.json，前端将退回默认地址"));
  ASSERT_TRUE(app.created);
  EXPECT_TRUE(app.created->start_page.embedded);
  EXPECT_EQ(app.created->start_page.location, "index.html");
  EXPECT_EQ(app.created->page_folder(), folder / "client");
  EXPECT_FALSE(app.created->maximized);
  EXPECT_TRUE(app.created->init_scripts.empty());
}

// Each failure stops setup before the window exists, and its message comes back unchanged.
TEST_F(StartupTest, SetUpFailuresEndTheStartWithTheirMessage) {
  std::ostringstream out;
  {
    FakeApp app;
    // A port that is not a number fails URL parsing before any grant is made.
    const auto done =
        setup_main_window(app, "http://127.0.0.1:port", no_build, services.read_server_config, out);
    EXPECT_EQ(done.error(), "URL 解析失败: http://127.0.0.1:port: 端口无效");
    EXPECT_TRUE(app.grants.empty());
    EXPECT_FALSE(app.created);
  }
  {
    FakeApp app;
    app.grant_error = "授权失败";
    EXPECT_EQ(
        setup_main_window(app, "http://127.0.0.1:17650", no_build, services.read_server_config, out)
            .error(),
        "授权失败");
    EXPECT_FALSE(app.created);
  }
  {
    FakeApp app;
    app.create_error = "无法创建窗口";
    EXPECT_EQ(setup_main_window(app, "", no_build, services.read_server_config, out).error(),
              "无法创建窗口");
  }
}

// run_host prints the update lines, then the window lines, then runs the shell. During the run,
// the dispatcher's window commands act on the FakeApp's "main" window.
TEST_F(StartupTest, RunsTheWholeSequenceAndWiresTheWindowCommands) {
  cache_index_html();
  status.current = "b7";
  FakeShell shell;
  CommandDispatcher dispatcher;
  std::vector<std::string> answers;
  shell.during_run = [&] {
    // The page's window commands reach the shell window once it exists.
    answers.push_back(dispatcher.dispatch("win_toggle_maximize", nullptr).value().dump());
    answers.push_back(dispatcher.dispatch("win_is_maximized", nullptr).value().dump());
    answers.push_back(dispatcher.dispatch("win_toggle_maximize", nullptr).value().dump());
    answers.push_back(dispatcher.dispatch("win_start_dragging", nullptr).value().dump());
    // From here every window operation fails, and that message comes back as the dispatch error.
    shell.app.main->failure = "窗口已关闭";
    answers.push_back(dispatcher.dispatch("win_minimize", nullptr).error());
    EXPECT_TRUE(shell.commands.exists("run_agent"));
    // run_agent is registered to run in the background, while read_server_config is not.
    EXPECT_TRUE(shell.commands.runs_in_background("run_agent"));
    EXPECT_FALSE(shell.commands.runs_in_background("read_server_config"));
    EXPECT_FALSE(shell.commands.exists("no_such_command"));
  };
  std::ostringstream out, err;
  EXPECT_EQ(run_host(shell, dispatcher, services, out, err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_THAT(
      lines_of(out.str()),
      ElementsAre("[更新] 已是最新版本 b7", "[更新] 前端来源: 本地服务 http://127.0.0.1:17650",
                  "[窗口] 加载: index.html（缓存版本）",
                  "[窗口] 已为 http://127.0.0.1:17650 动态授权（ACL remote）",
                  "[窗口] 尺寸 1440×900", "[窗口] 已注入服务器配置（同步，页面加载前生效）"));
  EXPECT_THAT(answers, ElementsAre("true", "true", "false", "null", "窗口已关闭"));
  EXPECT_THAT(shell.app.log, ElementsAre("maximize", "unmaximize", "start_dragging", "minimize"));

  // A second start: the running window comes back to the front, in this order.
  shell.app.log.clear();
  // A second start brings the window back with unminimize, show and set_focus, in that order.
  shell.second_instance(shell.app);
  EXPECT_THAT(shell.app.log, ElementsAre("unminimize", "show", "set_focus"));
}

// A shell that cannot start makes run_host return 1 with the message on err. The update lines are
// printed before the shell runs, so they still appear on out.
TEST_F(StartupTest, AShellThatCannotStartEndsTheProcessWithItsMessage) {
  FakeShell shell;
  shell.start_error = "无法打开图形界面";
  CommandDispatcher dispatcher;
  std::ostringstream out, err;
  EXPECT_EQ(run_host(shell, dispatcher, services, out, err), 1);
  EXPECT_THAT(err.str(), HasSubstr("无法打开图形界面"));
  // The update lines come first all the same.
  EXPECT_THAT(out.str(), HasSubstr("[更新] 前端来源: exe 内置版本"));

  // A failing setup step also returns 1, because run() passes setup's error through.
  FakeShell failing_setup;
  failing_setup.app.create_error = "无法创建窗口";
  std::ostringstream err2;
  // out is reused, so only err2 is checked here.
  EXPECT_EQ(run_host(failing_setup, dispatcher, services, out, err2), 1);
  EXPECT_THAT(err2.str(), HasSubstr("无法创建窗口"));
}

}  // namespace
}  // namespace norvale

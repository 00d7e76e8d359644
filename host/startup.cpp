/*
 * Runs the host's start. It checks for an update, picks the loopback address and prints the update
 * lines. It then wires the dispatcher's commands and event sink into the shell and registers a
 * set-up step that creates the main window and gives the dispatcher a ShellWindowControl over it.
 * Every outside service goes through StartupServices. The page folder is a function that is asked
 * again at each use, so a build switched in later is seen without a restart.
 */
#include "host/startup.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/address_file.h"
#include "host/commands.h"
#include "host/delivery/loopback_service.h"
#include "host/platform/paths.h"
#include "host/shell/bridge.h"

namespace norvale {
namespace {

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The next search starts after the inserted text, so a replacement that contains `from` (a
  // backslash becoming two) is not replaced again and the loop ends.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The win_* commands on a shell window.
class ShellWindowControl : public WindowControl {
 public:
  explicit ShellWindowControl(ShellWindow& window) : window_(window) {}

  Result<Unit> minimize() override { return window_.minimize(); }
  // Reads the current state, calls the opposite operation and answers the new state: maximized
  // true leads to unmaximize and an answer of false. A failure of either call returns that call's
  // message.
  Result<bool> toggle_maximize() override {
    const auto maximized = window_.is_maximized();
    if (!maximized) return Result<bool>::failure(maximized.error());
    const auto done = maximized.value() ? window_.unmaximize() : window_.maximize();
    if (!done) return Result<bool>::failure(done.error());
    return Result<bool>::success(!maximized.value());
  }
  Result<bool> is_maximized() override { return window_.is_maximized(); }
  Result<Unit> close() override { return window_.close(); }
  Result<Unit> start_dragging() override { return window_.start_dragging(); }

 private:
  ShellWindow& window_;
};

}  // namespace

StartupServices StartupServices::real() {
  StartupServices services;
  services.check_for_update = [] { return norvale::check_for_update(); };
  services.cache_folder = [] { return norvale::cache_folder(); };
  services.start_loopback_service = [](const std::filesystem::path& folder) {
    return norvale::start_loopback_service(folder);
  };
  services.read_server_config = [] { return read_server_config_text(true); };
  return services;
}

std::string choose_front_end(UpdateStatus& status, const StartupServices& services) {
  const std::filesystem::path folder = services.cache_folder();
  // With no current build in the cache folder, the loopback service is not started and the empty
  // address selects the embedded UI.
  if (!current_build_folder(folder)) return {};
  auto started = services.start_loopback_service(folder);
  if (started) return started.value();
  // A message from the update check is kept, because the update line shows only one error.
  if (status.error.empty()) status.error = "本地服务启动失败: " + started.error();
  return {};
}

std::string update_line(const UpdateStatus& status) {
  if (status.updated) {
    return "[更新] 已更新到 " + status.current + "（" +
           (status.notes.empty() ? std::string("无说明") : status.notes) + "）";
  }
  if (!status.error.empty()) return "[更新] " + status.error;
  return "[更新] 已是最新版本 " + status.current;
}

std::string source_line(const std::string& front_end_address, bool cached_build) {
  if (!front_end_address.empty()) return "[更新] 前端来源: 本地服务 " + front_end_address;
  return cached_build ? "[更新] 前端来源: 缓存版本" : "[更新] 前端来源: exe 内置版本";
}

WindowGeometry window_geometry(std::optional<MonitorSize> monitor) {
  const double width = monitor ? monitor->width : 1366;
  const double height = monitor ? monitor->height : 768;
  // A 1920×1080 monitor gives 1440×900. With no monitor, 1366×768 falls to the next case and gives
  // 1229.4×691.2. A 1024×768 monitor gives its full size, maximized.
  if (monitor && width >= 1600 && height >= 900) return {1440, 900, false};
  if (width >= 1280) return {std::min(width * 0.9, 1440.0), std::min(height * 0.9, 900.0), false};
  return {width, height, true};
}

std::string size_line(const WindowGeometry& geometry) {
  // The sizes are truncated, not rounded: 1229.4×691.2 prints as 1229×691.
  return "[窗口] 尺寸 " + std::to_string(static_cast<long long>(std::trunc(geometry.width))) + "×" +
         std::to_string(static_cast<long long>(std::trunc(geometry.height))) +
         (geometry.maximize ? "（小屏，已最大化）" : "");
}

std::optional<std::string> server_injection_script(std::string_view config_text) {
  if (is_blank(config_text)) return std::nullopt;
  std::string text(config_text);
  // Backslashes are doubled before quotes are escaped; in the other order, the backslash put in
  // front of each quote would be doubled too. The result sits in a single-quoted JavaScript
  // string, and CR is dropped so CRLF ends up as one \n.
  replace_all(text, "\\", "\\\\");
  replace_all(text, "'", "\\'");
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  replace_all(text, "\n", "\\n");
  return "window.__NORVALE_SERVER__ = '" + text + "';";
}

Status setup_main_window(ShellApp& app, const std::string& front_end_address,
                         const PageFolder& page_folder,
                         const std::function<std::string()>& read_server_config,
                         std::ostream& out) {
  const bool use_loopback = !front_end_address.empty();
  WindowOptions options;
  options.label = kMainWindowLabel;
  // Whichever build is shown, the page has the one origin of the page scheme: its storage (the
  // sign-in, unsent changes) does not depend on the build or on the loopback service's port.
  options.start_page = StartPage{true, kEmbeddedStartPage};
  options.page_folder = page_folder;
  // The page folder is asked once here, only for the printed note; the page scheme asks again on
  // each request.
  const bool cached = page_folder && page_folder().has_value();
  out << "[窗口] 加载: " << options.start_page.location << (cached ? "（缓存版本）" : "")
      << std::endl;

  if (use_loopback) {
    // The address must parse as an origin before the grant, and a parse failure ends the set-up
    // with both the address and the reason.
    const auto parsed = parse_origin(front_end_address);
    if (!parsed) {
      return Status::failure("URL 解析失败: " + front_end_address + ": " + parsed.error());
    }
    const auto granted =
        app.grant_bridge_access(kLoopbackGrantIdentifier, front_end_address, {kMainWindowLabel});
    if (!granted) return granted;
    out << "[窗口] 已为 " << front_end_address << " 动态授权（ACL remote）" << std::endl;
  }

  const WindowGeometry geometry = window_geometry(app.primary_monitor_size());
  out << size_line(geometry) << std::endl;

  const auto script = server_injection_script(read_server_config());

  options.title = kProductName;
  options.width = geometry.width;
  options.height = geometry.height;
  options.min_width = 900;
  options.min_height = 600;
  options.centered = true;
  options.decorations = false;
  options.resizable = true;
  options.background = Rgba{9, 9, 11, 255};
  options.maximized = geometry.maximize;
  // The script is added only when the config text is not blank; the matching notice or warning is
  // printed after the window exists.
  if (script) options.init_scripts.push_back(*script);

  const auto created = app.create_window(options);
  if (!created) return created;
  if (script) {
    out << "[窗口] 已注入服务器配置（同步，页面加载前生效）" << std::endl;
  } else {
    out << "[窗口] ⚠️ 未读到 norvale-server.json，前端将退回默认地址"
        << std::endl;
  }
  return status_ok();
}

void bring_main_window_to_front(ShellApp& app) {
  ShellWindow* window = app.window(kMainWindowLabel);
  // Without a main window nothing happens. Each step's failure is ignored, so the later steps
  // still run.
  if (window == nullptr) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

int run_host(Shell& shell, CommandDispatcher& dispatcher, const StartupServices& services,
             std::ostream& out, std::ostream& err) {
  UpdateStatus status = services.check_for_update();
  const std::string front_end = choose_front_end(status, services);
  const std::filesystem::path cache = services.cache_folder();
  // The cache path is captured by value, because the set-up step and the shell keep this function
  // after the current statement.
  const PageFolder page_folder = [cache] { return current_build_folder(cache); };
  out << update_line(status) << std::endl;
  out << source_line(front_end, page_folder().has_value()) << std::endl;

  shell.on_second_instance(bring_main_window_to_front);

  BridgeCommands commands;
  commands.exists = [&dispatcher](const std::string& name) { return dispatcher.has_command(name); };
  commands.runs_in_background = [&dispatcher](const std::string& name) {
    return dispatcher.runs_in_background(name);
  };
  commands.dispatch = [&dispatcher](const std::string& name, const nlohmann::json& args) {
    return dispatcher.dispatch(name, args);
  };
  shell.register_commands(std::move(commands));
  dispatcher.set_event_sink(shell.event_sink());

  // The dispatcher, services and out are captured by reference and must outlive shell.run(). The
  // front-end address and the page folder are copied.
  shell.on_setup([&dispatcher, &services, &out, front_end, page_folder](ShellApp& app) {
    dispatcher.set_resource_folder_enabled(true);
    auto done = setup_main_window(app, front_end, page_folder, services.read_server_config, out);
    if (!done) return done;
    // The window control is handed over only after the window was created. If no main window is
    // found, the dispatcher gets none.
    if (ShellWindow* window = app.window(kMainWindowLabel)) {
      dispatcher.set_window(std::make_shared<ShellWindowControl>(*window));
    }
    return done;
  });

  const auto ran = shell.run();
  // Exit code 1 means the shell could not start or the set-up step failed; 0 means the loop ended
  // normally.
  if (!ran) {
    err << "[窗口] 启动失败: " << ran.error() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace norvale

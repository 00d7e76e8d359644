// The host's start-up: update check, choice of the front-end source, the printed "[更新]" and
// "[窗口]" lines, and the set-up of the main window (geometry, address injection) inside the
// shell. Written against the shell interface so that it runs in tests with a fake shell.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host/delivery/updater.h"
#include "host/result.h"
#include "host/shell/shell.h"

namespace norvale {

class CommandDispatcher;

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kLoopbackGrantIdentifier = "norvale-localhost";

// The parts of the host the start-up calls; the defaults are the real ones.
struct StartupServices {
  std::function<UpdateStatus()> check_for_update;
  std::function<std::filesystem::path()> cache_folder;
  std::function<Result<std::string>(const std::filesystem::path&)> start_loopback_service;
  // The address-file text, resource folder included.
  std::function<std::string()> read_server_config;

  static StartupServices real();
};

// The front-end address: "http://127.0.0.1:{port}" when the cache folder holds "index.html" and
// the loopback service started, else empty (the embedded web UI). A start failure is noted in
// `status.error` unless it already holds a message.
std::string choose_front_end(UpdateStatus& status, const StartupServices& services);

std::string update_line(const UpdateStatus& status);
// "本地服务 {address}" when the loopback service serves the cached build; "缓存版本" when the
// window shows a cached build without it; else "exe 内置版本".
std::string source_line(const std::string& front_end_address, bool cached_build);

// The folder of the downloaded build to show, asked at every page request (nothing: the build
// carried in the executable).
using PageFolder = std::function<std::optional<std::filesystem::path>()>;

struct WindowGeometry {
  double width = 0;
  double height = 0;
  bool maximize = false;
};

// The window size for the primary monitor's size in physical pixels (none known: 1366 × 768).
WindowGeometry window_geometry(std::optional<MonitorSize> monitor);
std::string size_line(const WindowGeometry& geometry);

// The script that sets window.__NORVALE_SERVER__ to the address file's text; nullopt when the
// text is blank.
std::optional<std::string> server_injection_script(std::string_view config_text);

// The window-setup step: start page (always the page scheme's, serving the build `page_folder`
// names or else the embedded one), run-time bridge grant for the loopback address, geometry,
// address injection, window "main". Prints the "[窗口]" lines to `out`.
Status setup_main_window(ShellApp& app, const std::string& front_end_address,
                         const PageFolder& page_folder,
                         const std::function<std::string()>& read_server_config, std::ostream& out);

// The running instance's answer to a second start: unminimize, show and focus window "main".
void bring_main_window_to_front(ShellApp& app);

// The whole start: update check, front-end choice, printed lines, then the shell with the
// single-instance hand-over, the bridge commands of `dispatcher` and the window set-up.
// Answers the process's exit code; a shell that cannot start or a failed set-up is reported on
// `err`.
int run_host(Shell& shell, CommandDispatcher& dispatcher, const StartupServices& services,
             std::ostream& out, std::ostream& err);

}  // namespace norvale

// The web-view shell as the start-up logic and the bridge see it: an application with one
// frameless window holding a web view, bridge commands from the page, events to the page and
// a single-instance hand-over. The GTK + WebKitGTK back end lives in host/shell/gtk/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/result.h"

namespace norvale {

// Success without a value, or a message text.
using Status = Result<std::monostate>;
inline Status status_ok() {
  return Status::success({});
}

// Size of a monitor in physical pixels.
struct MonitorSize {
  int width = 0;
  int height = 0;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Where a window takes its page from: a file of the web UI carried in the executable
// ("index.html"), or an absolute URL.
struct StartPage {
  bool embedded = true;
  std::string location;
};

struct WindowOptions {
  std::string label;
  StartPage start_page;
  std::string title;
  double width = 0, height = 0;          // inner size, logical units
  double min_width = 0, min_height = 0;  // minimum inner size, logical units
  bool centered = true;
  bool decorations = true;
  bool resizable = true;
  Rgba background;
  bool maximized = false;
  // Scripts run in the main frame at document start, before the page's own scripts, on
  // every load.
  std::vector<std::string> init_scripts;
  // The folder of a downloaded build that the page scheme serves before the embedded files,
  // asked at every request; unset or nothing: the embedded files only.
  std::function<std::optional<std::filesystem::path>()> page_folder;
};

// One window of the shell. Every operation may fail with the shell's message text.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual Status minimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status set_focus() = 0;
  virtual Status close() = 0;
  // Starts moving the window with the mouse button that is held down on the page.
  virtual Status start_dragging() = 0;
  virtual Result<bool> is_maximized() = 0;
};

// The application handle given to the set-up step and to the single-instance callback.
class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual std::optional<MonitorSize> primary_monitor_size() = 0;
  // Lets pages loaded from `url` (its scheme, host and port) in the windows named by `labels`
  // call the bridge.
  virtual Status grant_bridge_access(const std::string& identifier, const std::string& url,
                                     const std::vector<std::string>& labels) = 0;
  virtual Status create_window(const WindowOptions& options) = 0;
  // The window with this label, or nullptr.
  virtual ShellWindow* window(const std::string& label) = 0;
};

// The bridge commands as the shell reaches them. `dispatch` runs one command with its JSON
// arguments and answers its JSON result or its error text; commands for which
// `runs_in_background` is true are run on a task pool, the others on the event-loop thread.
struct BridgeCommands {
  std::function<bool(const std::string& command)> exists;
  std::function<bool(const std::string& command)> runs_in_background;
  std::function<Result<nlohmann::ordered_json>(const std::string& command,
                                               const nlohmann::json& args)>
      dispatch;
};

// Sends an event to every page listening to its name; callable from any thread.
using PageEventSink = std::function<void(const std::string& event, const nlohmann::json& payload)>;

class Shell {
 public:
  virtual ~Shell() = default;
  // Called in the running instance when the host is started a second time.
  virtual void on_second_instance(std::function<void(ShellApp&)> callback) = 0;
  virtual void register_commands(BridgeCommands commands) = 0;
  // Runs once before the event loop; an error it returns ends the process.
  virtual void on_setup(std::function<Status(ShellApp&)> step) = 0;
  // The sink through which host code sends events to the page.
  virtual PageEventSink event_sink() = 0;
  // Runs the event loop until the last window has closed. Fails when the shell cannot start
  // or the set-up step failed.
  virtual Status run() = 0;
};

}  // namespace norvale

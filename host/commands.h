// The bridge commands: the table of names, arguments and handlers that the page (or the command
// line) calls, and the one dispatcher in front of it. Independent of any window toolkit.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/agent/agent_runner.h"
#include "host/result.h"

namespace norvale {

using Unit = std::monostate;

// The window operations behind the win_* commands; the window back end implements them and
// registers itself once the window exists. Failures carry the shell's own error text.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual Result<Unit> minimize() = 0;
  // Restores a maximized window, maximizes any other; answers the new maximized state.
  virtual Result<bool> toggle_maximize() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<Unit> close() = 0;
  virtual Result<Unit> start_dragging() = 0;
};

// Receives every event the commands send (today only "agent://chunk"); may be called from
// several threads at once.
using EventSink = std::function<void(const std::string& event, const nlohmann::json& payload)>;

using CommandResult = Result<nlohmann::ordered_json>;

enum class ArgType { Text };

struct ArgumentSpec {
  const char* key;
  ArgType type;
  bool required;
};

struct CommandSpec {
  const char* name;
  std::vector<ArgumentSpec> arguments;
  // Background commands run on the host's task pool; the others on the window's own thread.
  bool background;
};

// The table: every command the host answers, in a fixed order.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

class CommandDispatcher {
 public:
  explicit CommandDispatcher(EventSink sink = {});

  // Whether the host knows the command at all.
  bool has_command(std::string_view name) const { return find_command(name) != nullptr; }
  // Whether the command belongs on the background pool (unknown names answer false).
  bool runs_in_background(std::string_view name) const;

  // Checks the arguments against the table (refusing missing or mistyped required ones and
  // mistyped optional ones before any handler runs), then runs the command on the calling
  // thread. `args` is a JSON object, or null for none. Safe to call from several threads.
  CommandResult dispatch(std::string_view name, const nlohmann::json& args);

  // The window the win_* commands act on; until one is set they answer an error.
  void set_window(std::shared_ptr<WindowControl> window);
  // Whether "read_server_config" also looks in the application's resource folder (set once
  // the application exists).
  void set_resource_folder_enabled(bool enabled);
  void set_event_sink(EventSink sink);
  // For tests: the agent run's time limits.
  void set_agent_options(const AgentRunOptions& options);

 private:
  CommandResult run(std::string_view name, const nlohmann::json& args);
  CommandResult window_command(std::string_view name);
  void send_event(const std::string& event, const nlohmann::json& payload);

  mutable std::mutex mutex_;
  EventSink sink_;
  std::shared_ptr<WindowControl> window_;
  bool with_resource_folder_ = false;
  AgentRunOptions agent_options_;
};

}  // namespace norvale

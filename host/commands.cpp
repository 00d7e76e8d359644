/*
 * Runs the bridge commands by name. A fixed table gives each command its arguments and its
 * background flag. dispatch finds the name in the table, checks the JSON arguments against it, and
 * then run picks the handler by comparing names, passing any name it does not handle on to
 * window_command. The window, the event sink, the agent options and the resource-folder flag share
 * one mutex; each method copies what it needs under the lock and calls out only after releasing
 * it.
 */
#include "host/commands.h"

#include "host/address_file.h"
#include "host/agent/attachments.h"
#include "host/agent/workdir.h"
#include "host/delivery/updater.h"

namespace norvale {

namespace {

constexpr ArgumentSpec required_text(const char* key) {
  return {key, ArgType::Text, true};
}
constexpr ArgumentSpec optional_text(const char* key) {
  return {key, ArgType::Text, false};
}

// Turns a text result into a command result whose JSON value is that string; a failure keeps its
// error text unchanged.
CommandResult text_result(Result<std::string> result) {
  if (!result) return CommandResult::failure(result.error());
  return CommandResult::success(std::move(result).value());
}

// Optional arguments may be absent or null.
std::optional<std::string> optional_string(const nlohmann::json& args, const char* key) {
  // Null arguments (a command called with none) count the same as a missing key.
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  // get<std::string> throws on a non-string; check_arguments has already refused such values for
  // every declared key before a handler reads it.
  return it->get<std::string>();
}

// at() throws on a missing key, so this is only used for required keys, whose presence
// check_arguments has confirmed.
std::string text_arg(const nlohmann::json& args, const char* key) {
  return args.at(key).get<std::string>();
}

// Answers the first problem found, or an empty string when the arguments fit; keys that the table
// does not declare are ignored.
std::string check_arguments(const CommandSpec& command, const nlohmann::json& args) {
  // Null is accepted as "no arguments", so a command with required keys then fails on the first
  // one, e.g. diag_report with null reports its missing "info".
  if (!args.is_null() && !args.is_object()) return "命令参数应为 JSON 对象";
  for (const auto& arg : command.arguments) {
    // An explicit JSON null counts as absent: it fails a required key and skips an optional one
    // without any type check.
    const bool present = args.is_object() && args.contains(arg.key) && !args.at(arg.key).is_null();
    if (!present) {
      if (arg.required) return std::string("缺少参数: ") + arg.key;
      continue;
    }
    if (arg.type == ArgType::Text && !args.at(arg.key).is_string()) {
      return std::string("参数类型错误: ") + arg.key + " 应为文本";
    }
  }
  return {};
}

}  // namespace

// Built once on first use; C++ initialises a function-local static once even when several threads
// call this at the same time.
const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = {
      {"run_agent", {required_text("id"), required_text("task"), optional_text("workdir")}, true},
      {"agent_ping", {}, true},
      {"agent_workdir", {optional_text("path")}, true},
      {"save_temp_image", {required_text("dataUrl"), optional_text("ext")}, true},
      {"read_server_config", {}, false},
      {"write_server_config", {required_text("base")}, false},
      {"client_check_update", {}, false},
      {"client_cache_info", {}, false},
      {"client_clear_cache", {}, false},
      {"win_minimize", {}, false},
      {"win_toggle_maximize", {}, false},
      {"win_close", {}, false},
      {"win_start_dragging", {}, false},
      {"win_is_maximized", {}, false},
      {"diag_report", {required_text("info")}, false},
  };
  return table;
}

// A linear search by exact name; the pointer it returns points into the static table and stays
// valid for the life of the process.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& command : command_table()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

CommandDispatcher::CommandDispatcher(EventSink sink) : sink_(std::move(sink)) {}

bool CommandDispatcher::runs_in_background(std::string_view name) const {
  const CommandSpec* command = find_command(name);
  return command != nullptr && command->background;
}

void CommandDispatcher::set_window(std::shared_ptr<WindowControl> window) {
  std::lock_guard lock(mutex_);
  window_ = std::move(window);
}

void CommandDispatcher::set_resource_folder_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  with_resource_folder_ = enabled;
}

void CommandDispatcher::set_event_sink(EventSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void CommandDispatcher::set_agent_options(const AgentRunOptions& options) {
  std::lock_guard lock(mutex_);
  agent_options_ = options;
}

// The sink is copied under the lock and called after releasing it, so a sink that calls back into
// the dispatcher cannot deadlock, and a set_event_sink call made meanwhile does not destroy the
// function that is running.
void CommandDispatcher::send_event(const std::string& event, const nlohmann::json& payload) {
  EventSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (sink) sink(event, payload);
}

CommandResult CommandDispatcher::dispatch(std::string_view name, const nlohmann::json& args) {
  const CommandSpec* command = find_command(name);
  // An unknown name is refused before its arguments are looked at.
  if (command == nullptr) return CommandResult::failure("未知命令: " + std::string(name));
  if (std::string problem = check_arguments(*command, args); !problem.empty()) {
    return CommandResult::failure(problem);
  }
  return run(name, args);
}

CommandResult CommandDispatcher::run(std::string_view name, const nlohmann::json& args) {
  if (name == "run_agent") {
    // Only reached through dispatch, so the required "id" and "task" are present strings here.
    AgentRunRequest request{text_arg(args, "id"), text_arg(args, "task"),
                            optional_string(args, "workdir")};
    AgentRunOptions options;
    {
      std::lock_guard lock(mutex_);
      options = agent_options_;
    }
    // Each chunk goes through send_event, which reads the current sink anew, so a sink replaced
    // during a run takes effect for the later chunks.
    return text_result(norvale::run_agent(
        request, [this](const nlohmann::json& payload) { send_event(kAgentChunkEvent, payload); },
        options));
  }
  if (name == "agent_ping") return CommandResult::success(norvale::agent_ping());
  if (name == "agent_workdir") {
    return CommandResult::success(prepare_agent_workdir(optional_string(args, "path")));
  }
  if (name == "save_temp_image") {
    return text_result(save_temp_image(text_arg(args, "dataUrl"), optional_string(args, "ext")));
  }
  if (name == "read_server_config") {
    bool with_resource_folder;
    {
      std::lock_guard lock(mutex_);
      with_resource_folder = with_resource_folder_;
    }
    return CommandResult::success(read_server_config_text(with_resource_folder));
  }
  if (name == "write_server_config")
    return text_result(write_server_config(text_arg(args, "base")));
  if (name == "client_check_update") return CommandResult::success(to_json(check_for_update()));
  if (name == "client_cache_info") return CommandResult::success(cache_info());
  if (name == "client_clear_cache") return text_result(clear_cache());
  if (name == "diag_report") return text_result(write_diag_report(text_arg(args, "info")));
  // Every command name in the table that this method does not handle is a win_* name, so only
  // those reach window_command after dispatch.
  return window_command(name);
}

CommandResult CommandDispatcher::window_command(std::string_view name) {
  std::shared_ptr<WindowControl> window;
  {
    std::lock_guard lock(mutex_);
    window = window_;
  }
  // Until set_window has been called, each win_* command answers this error.
  if (!window) return CommandResult::failure("窗口尚未创建");
  auto unit = [](Result<Unit> result) {
    return result ? CommandResult::success(nullptr) : CommandResult::failure(result.error());
  };
  auto boolean = [](Result<bool> result) {
    return result ? CommandResult::success(result.value()) : CommandResult::failure(result.error());
  };
  if (name == "win_minimize") return unit(window->minimize());
  if (name == "win_toggle_maximize") return boolean(window->toggle_maximize());
  if (name == "win_close") return unit(window->close());
  if (name == "win_start_dragging") return unit(window->start_dragging());
  if (name == "win_is_maximized") return boolean(window->is_maximized());
  return CommandResult::failure("未知命令: " + std::string(name));
}

}  // namespace norvale

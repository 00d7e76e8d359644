#include "host/cli.h"

#include <csignal>
#include <mutex>

#include <nlohmann/json.hpp>

#include "host/commands.h"
#include "host/platform/process.h"

namespace norvale {

namespace {

// One JSON line, flushed at once so that a reader sees each event as it happens. Text that is
// not valid UTF-8 (a path from the environment, say) is replaced rather than failing the line.
void print_line(std::ostream& out, const nlohmann::ordered_json& line) {
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  out.flush();
}

// Ctrl-C or a kill of the host must not leave an agent running on its own: children live in
// their own process groups, which the terminal's signals do not reach.
void end_children_and_exit(int sig) {
  end_all_child_process_groups();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

int print_error(std::ostream& out, const std::string& message) {
  print_line(out, nlohmann::ordered_json{{"error", message}});
  return 1;
}

}  // namespace

std::string usage_text() {
  std::string text =
      "用法:\n"
      "  norvale-dashboard                       打开主窗口\n"
      "  norvale-dashboard --invoke 命令 [JSON参数]  不开窗口，运行一条桥接命令\n"
      "  norvale-dashboard --help                显示本说明\n"
      "\n"
      "--invoke 在标准输出上逐行打印 JSON：每个事件一行 {\"event\": 名称, \"payload\": {...}}，\n"
      "最后一行为 {\"result\": ...}（退出码 0）或 {\"error\": \"...\"}（退出码 1）。\n"
      "JSON参数是一个对象，例如 '{\"base\": \"http://127.0.0.1:8911/api\"}'。\n"
      "\n"
      "命令:\n";
  for (const auto& command : command_table()) {
    text += "  ";
    text += command.name;
    for (const auto& arg : command.arguments) {
      text += arg.required ? " " : " [";
      text += arg.key;
      text += arg.required ? "" : "]";
    }
    text += "\n";
  }
  return text;
}

std::optional<int> handle_command_line(const std::vector<std::string>& args,
                                       CommandDispatcher& dispatcher, std::ostream& out,
                                       std::ostream& err) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "--help" || args[0] == "-h") {
    out << usage_text();
    return 0;
  }
  if (args[0] != "--invoke") {
    err << "未知选项: " << args[0] << "\n\n" << usage_text();
    return 2;
  }
  if (args.size() < 2 || args.size() > 3) {
    err << "--invoke 需要一个命令名和可选的 JSON 参数\n\n" << usage_text();
    return 2;
  }

  const std::string& name = args[1];
  nlohmann::json arguments = nlohmann::json::object();
  if (args.size() == 3) {
    try {
      arguments = nlohmann::json::parse(args[2]);
    } catch (const nlohmann::json::exception& e) {
      return print_error(out, std::string("参数不是合法 JSON: ") + e.what());
    }
  }

  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, end_children_and_exit);

  std::mutex output;
  dispatcher.set_event_sink([&](const std::string& event, const nlohmann::json& payload) {
    std::lock_guard lock(output);
    print_line(out, nlohmann::ordered_json{{"event", event}, {"payload", payload}});
  });
  CommandResult result = dispatcher.dispatch(name, arguments);
  dispatcher.set_event_sink({});

  std::lock_guard lock(output);
  if (!result) return print_error(out, result.error());
  print_line(out, nlohmann::ordered_json{{"result", result.value()}});
  return 0;
}

}  // namespace norvale

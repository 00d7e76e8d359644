// Finds the outside agent program "dsh", checks that it runs, and runs it on a task while its
// output streams out line by line as "agent://chunk" events.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/platform/process.h"
#include "host/result.h"

namespace norvale {

inline constexpr const char* kAgentChunkEvent = "agent://chunk";

// What a ping or a run says when the agent program is found nowhere (instead of the system's
// "No such file or directory").
inline constexpr const char* kAgentMissing =
    "找不到 AI 助手程序 dsh：请先安装它（终端执行 dsh --version 可以确认），"
    "或设置环境变量 DSH_BIN 指向它的完整路径";

// Receives each chunk payload ({id, kind, text}); called from several threads at once.
using ChunkSink = std::function<void(const nlohmann::json& payload)>;

struct AgentRunOptions {
  std::chrono::milliseconds time_limit{std::chrono::seconds(180)};
  std::chrono::milliseconds poll_interval{120};
  // How long output may still arrive after the agent has ended; past it, whatever it left
  // behind holding the pipes is ended so the run cannot hang.
  std::chrono::milliseconds drain_grace{std::chrono::seconds(2)};
};

struct AgentRunRequest {
  std::string id;
  std::string task;
  std::optional<std::string> workdir;
};

// DSH_BIN, then the usual install places, then a search of PATH; nullopt when none is found.
std::optional<std::filesystem::path> locate_agent();

// The command that runs the agent on `task`: through "node" when the package entry "bin.js"
// sits beside the located program, else the program itself (or "dsh" from PATH).
ProcessSpec agent_command(const std::optional<std::filesystem::path>& location,
                          const std::string& task);

// {ok, path, version} or {ok, path, error[, stderr]}; never fails.
nlohmann::ordered_json agent_ping(std::chrono::milliseconds time_limit = std::chrono::seconds(60));

// Runs the agent, sending a chunk per non-blank output line and a last "done" or "error" chunk.
// Answers the standard-output lines, each followed by a line feed. A working folder that is
// relative or not a folder is refused before the agent starts, without any chunk.
Result<std::string> run_agent(const AgentRunRequest& request, const ChunkSink& sink,
                              const AgentRunOptions& options = {});

// One output line as it is shown: the bytes unchanged when they are valid UTF-8, otherwise
// every byte >= 0x80 together with the byte after it becomes one "?"; trailing CRs removed.
std::string decode_output_line(std::string_view bytes);

}  // namespace norvale

// Helpers for the agent and command tests: small shell scripts standing in for the agent.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvale::testing {

// Writes an executable "#!/bin/sh" script with the given body.
inline std::filesystem::path write_script(const std::filesystem::path& path,
                                          const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

// True while the process exists and is not a zombie.
inline bool process_alive(const std::string& pid_text) {
  std::ifstream stat("/proc/" + pid_text + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// Whether the process is gone (or a zombie) within a few seconds: a process that was sent
// SIGKILL closes its pipes a moment before it is marked as ended.
inline bool process_ends(const std::string& pid_text) {
  for (int i = 0; i < 250; ++i) {
    if (!process_alive(pid_text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Collects chunk payloads from any thread.
class ChunkLog {
 public:
  void add(const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    payloads_.push_back(payload);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    payloads_.clear();
  }
  std::vector<nlohmann::json> payloads() const {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  // "kind:text" per chunk, in arrival order, for one stream or all of them.
  std::vector<std::string> lines(const std::string& kind = "") const {
    std::vector<std::string> out;
    for (const auto& p : payloads()) {
      if (kind.empty() || p["kind"] == kind) {
        out.push_back(p["kind"].get<std::string>() + ":" + p["text"].get<std::string>());
      }
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> payloads_;
};

}  // namespace norvale::testing

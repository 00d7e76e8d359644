// The page side of the bridge (the script that defines window.__NORVALE_IPC__) and the host's
// gate for what the page sends: only pages of allowed origins that carry this launch's secret
// reach the commands. Independent of GTK so that it is tested without a display.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/result.h"
#include "host/shell/origin.h"
#include "host/shell/shell.h"

namespace norvale {

// The name of the WebKit script-message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "norvale";
// The page scheme of the web UI carried in the executable: norvale://localhost/index.html.
inline constexpr const char* kEmbeddedScheme = "norvale";
inline constexpr const char* kEmbeddedHost = "localhost";
inline constexpr const char* kEmbeddedStartPage = "index.html";

std::string embedded_url(std::string_view path);

// A fresh random secret for one launch (64 hex digits).
std::string make_bridge_secret();

// The origins that may always call the bridge: the embedded scheme, http://127.0.0.1:17650
// and http://localhost:17650.
OriginPolicy static_bridge_origins();

// The script injected at document start in the main frame. It defines
// window.__NORVALE_IPC__ = { invoke, listen, window: { minimize, toggleMaximize, isMaximized,
// close, startDragging } } when the page's origin is one of `policy`'s.
std::string bridge_script(std::string_view secret, const OriginPolicy& policy);

// A script that hands one event to the page's listeners.
std::string event_script(std::string_view secret, const std::string& event,
                         const nlohmann::json& payload);

// The reply to one call, as the injected script reads it.
std::string encode_reply(const Result<nlohmann::ordered_json>& result);

struct BridgeCall {
  enum class Kind { kInvoke, kListen, kUnlisten };
  Kind kind = Kind::kInvoke;
  std::string name;  // the command, or the event for listen and unlisten
  nlohmann::json args = nlohmann::json::object();
};

class BridgeGate {
 public:
  BridgeGate(std::string secret, OriginPolicy policy, BridgeCommands commands);

  // Checks one message posted by the page whose top-level document has the URL `top_uri`;
  // answers the call to run, or the refusal to send back.
  Result<BridgeCall> accept(std::string_view top_uri, std::string_view message) const;

  const std::string& secret() const { return secret_; }
  OriginPolicy& policy() { return policy_; }
  const OriginPolicy& policy() const { return policy_; }
  const BridgeCommands& commands() const { return commands_; }
  void set_commands(BridgeCommands commands) { commands_ = std::move(commands); }

 private:
  std::string secret_;
  OriginPolicy policy_;
  BridgeCommands commands_;
};

}  // namespace norvale

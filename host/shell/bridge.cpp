/*
 * Produces the scripts the host runs in the page and checks what the page posts back.
 * bridge_script fills the template with the allowed origins, the handler name and this launch's
 * secret; the page script tags each message with that secret, posts it, and reads the reply built
 * by encode_reply. BridgeGate::accept takes each message through origin, JSON shape, secret and
 * command checks in that order and returns the call to run or a refusal text. event_script reaches
 * the page's listeners through a window property whose name ends with the secret.
 */
#include "host/shell/bridge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace norvale {
namespace {

using Json = nlohmann::json;

// The replace handler swaps invalid UTF-8 for U+FFFD instead of letting dump throw.
template <class J>
std::string dump(const J& value) {
  // Texts from the system may hold invalid UTF-8; they reach the page with U+FFFD instead.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The page side of the bridge. @SECRET@, @HANDLER@ and @ORIGINS@ are filled in by
// bridge_script(); the secret is hex, the others are JSON literals.
constexpr std::string_view kBridgeTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window || window.__NORVALE_IPC__) return;
  var allowed = @ORIGINS@;
  if (allowed.indexOf(window.location.origin) < 0) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@HANDLER@];
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify, parse = JSON.parse, BridgeError = Error;
  var secret = '@SECRET@';
  var listeners = Object.create(null);

  function send(message) {
    message.secret = secret;
    var text;
    try { text = stringify(message); } catch (e) { return Promise.reject(e); }
    return post(text).then(function (reply) {
      var answer = null;
      try { answer = parse(reply); } catch (e) { answer = null; }
      if (answer && answer.ok === true) return answer.value === undefined ? null : answer.value;
      throw new BridgeError(answer && typeof answer.error === 'string' ? answer.error : '桥接应答无效');
    });
  }

  function invoke(command, args) {
    return send({ kind: 'invoke', command: String(command), args: args === undefined ? null : args });
  }

  function listen(event, handler) {
    event = String(event);
    if (typeof handler !== 'function') return Promise.reject(new BridgeError('监听函数无效'));
    return send({ kind: 'listen', event: event }).then(function () {
      var entry = { handler: handler };
      (listeners[event] || (listeners[event] = [])).push(entry);
      var active = true;
      return function unlisten() {
        if (!active) return;
        active = false;
        var list = listeners[event] || [];
        var at = list.indexOf(entry);
        if (at >= 0) list.splice(at, 1);
        if (list.length === 0) delete listeners[event];
        send({ kind: 'unlisten', event: event }).catch(function () {});
      };
    });
  }

  Object.defineProperty(window, '__norvale_event_' + secret, {
    value: function (event, payload) {
      var list = listeners[event];
      if (!list) return;
      list.slice().forEach(function (entry) {
        try { entry.handler(payload); } catch (e) { console.error(e); }
      });
    }
  });

  var windowInterface = Object.freeze({
    minimize: function () { return invoke('win_minimize'); },
    toggleMaximize: function () { return invoke('win_toggle_maximize'); },
    isMaximized: function () { return invoke('win_is_maximized'); },
    close: function () { return invoke('win_close'); },
    startDragging: function () { return invoke('win_start_dragging'); }
  });
  Object.defineProperty(window, '__NORVALE_IPC__', {
    value: Object.freeze({ invoke: invoke, listen: listen, window: windowInterface }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement containing `from` is not replaced
  // again and the loop ends.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string embedded_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(kEmbeddedScheme) + "://" + kEmbeddedHost + "/" + std::string(path);
}

std::string make_bridge_secret() {
  std::array<unsigned char, 32> bytes{};
  // Throws rather than going on with a secret that is not random.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for the bridge secret");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Two lowercase hex digits per byte, high nibble first: 0xA7 becomes "a7", so 32 bytes give 64
  // digits.
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

OriginPolicy static_bridge_origins() {
  OriginPolicy policy;
  policy.allow(Origin{kEmbeddedScheme, kEmbeddedHost, -1});
  policy.allow(Origin{"http", "127.0.0.1", 17650});
  policy.allow(Origin{"http", "localhost", 17650});
  return policy;
}

std::string bridge_script(std::string_view secret, const OriginPolicy& policy) {
  Json origins = Json::array();
  // The script compares window.location.origin against these texts with indexOf.
  for (const auto& origin : policy.origins()) origins.push_back(origin.text());
  std::string script(kBridgeTemplate);
  replace_all(script, "@ORIGINS@", dump(origins));
  replace_all(script, "@HANDLER@", dump(Json(kBridgeHandlerName)));
  // The secret lands inside the template's single quotes without JSON quoting; hex digits need no
  // escaping there.
  replace_all(script, "@SECRET@", secret);
  return script;
}

std::string event_script(std::string_view secret, const std::string& event, const Json& payload) {
  // When the page has no function under that secret, because the bridge script returned early,
  // deliver is undefined and the script does nothing.
  return "(function (deliver) { if (deliver) deliver(" + dump(Json(event)) + ", " + dump(payload) +
         "); })(window['__norvale_event_" + std::string(secret) + "']);";
}

std::string encode_reply(const Result<nlohmann::ordered_json>& result) {
  nlohmann::ordered_json reply;
  reply["ok"] = result.ok();
  if (result.ok()) {
    // The page's send() resolves with value (null when absent) only when ok is true, and otherwise
    // rejects with the error text.
    reply["value"] = result.value();
  } else {
    reply["error"] = result.error();
  }
  return dump(reply);
}

BridgeGate::BridgeGate(std::string secret, OriginPolicy policy, BridgeCommands commands)
    : secret_(std::move(secret)), policy_(std::move(policy)), commands_(std::move(commands)) {}

Result<BridgeCall> BridgeGate::accept(std::string_view top_uri, std::string_view message) const {
  using R = Result<BridgeCall>;
  // The origin is checked first, so a foreign page is refused before its message is parsed.
  const auto origin = parse_origin(top_uri);
  if (!origin.ok()) return R::failure("拒绝访问: 页面来源无法识别，不能调用桥接");
  if (!policy_.allows(origin.value())) {
    return R::failure("拒绝访问: 来源 " + origin.value().text() + " 没有桥接权限");
  }

  // Parsing without exceptions: bad JSON yields a discarded value, which is not an object and is
  // refused.
  const Json parsed = Json::parse(message, nullptr, false);
  if (!parsed.is_object()) return R::failure("桥接消息格式错误");
  const auto secret = parsed.find("secret");
  // The lengths must match first because CRYPTO_memcmp reads secret_.size() bytes from both; its
  // time does not depend on where the texts differ.
  if (secret == parsed.end() || !secret->is_string() ||
      secret->get_ref<const std::string&>().size() != secret_.size() ||
      CRYPTO_memcmp(secret->get_ref<const std::string&>().data(), secret_.data(), secret_.size()) !=
          0) {
    return R::failure("拒绝访问: 桥接凭据无效");
  }
  const auto kind = parsed.find("kind");
  if (kind == parsed.end() || !kind->is_string()) return R::failure("桥接消息格式错误");

  BridgeCall call;
  const auto& kind_text = kind->get_ref<const std::string&>();
  if (kind_text == "listen" || kind_text == "unlisten") {
    // Listen and unlisten need only a non-empty event name; their args stay the empty object.
    call.kind = kind_text == "listen" ? BridgeCall::Kind::kListen : BridgeCall::Kind::kUnlisten;
    const auto event = parsed.find("event");
    if (event == parsed.end() || !event->is_string() ||
        event->get_ref<const std::string&>().empty()) {
      return R::failure("桥接消息格式错误: 缺少事件名");
    }
    call.name = event->get<std::string>();
    return R::success(std::move(call));
  }
  if (kind_text != "invoke") return R::failure("桥接消息格式错误");

  const auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) {
    return R::failure("桥接消息格式错误: 缺少命令名");
  }
  call.name = command->get<std::string>();
  // With no exists check set, every command is refused as unknown.
  if (!commands_.exists || !commands_.exists(call.name)) {
    return R::failure("未知命令: " + call.name);
  }
  const auto args = parsed.find("args");
  // Missing or null args leave the empty object; the script sends null when the caller gave none.
  if (args != parsed.end() && !args->is_null()) {
    if (!args->is_object()) return R::failure("命令 " + call.name + " 的参数必须是 JSON 对象");
    call.args = *args;
  }
  return R::success(std::move(call));
}

}  // namespace norvale

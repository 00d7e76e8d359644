/*
 * Reads the scheme, host and port out of an absolute URL into an Origin, and keeps a list of
 * allowed origins that is matched by exact equality on all three parts. parse_origin lower-cases
 * the scheme and host and rejects user info. It checks bracketed IPv6 hosts and plain hosts
 * against their own character sets, and fills in port 80 or 443 for the web schemes when no port
 * is written. OriginPolicy::allows_url parses first, so a URL that fails to parse is never
 * allowed.
 */
#include "host/shell/origin.h"

#include <algorithm>
#include <cctype>

namespace norvale {
namespace {

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

int default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

}  // namespace

std::string Origin::text() const {
  std::string out = scheme + "://" + host;
  if (port >= 0) out += ":" + std::to_string(port);
  return out;
}

Result<Origin> parse_origin(std::string_view url) {
  Origin origin;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])) ||
      !std::all_of(url.begin(), url.begin() + colon, is_scheme_char)) {
    return Result<Origin>::failure("缺少协议名");
  }
  origin.scheme.reserve(colon);
  for (char c : url.substr(0, colon)) origin.scheme += lower(c);
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return Result<Origin>::failure("缺少主机名");
  rest.remove_prefix(2);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) {
    return Result<Origin>::failure("地址不能包含用户名或密码");
  }

  std::string_view host;
  std::string_view port_text;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return Result<Origin>::failure("IPv6 地址缺少 ]");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Result<Origin>::failure("主机名后有多余字符");
      has_port = true;
      port_text = after.substr(1);
    }
    // The bracket characters are dropped before the check, so "[]" leaves an empty inside and
    // fails.
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      return Result<Origin>::failure("主机名无效");
    }
  } else {
    // The first colon splits off the port, so "a:1:2" gives port text "1:2", which later fails the
    // digit check.
    const auto port_colon = authority.find(':');
    host = authority.substr(0, port_colon);
    if (port_colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(port_colon + 1);
    }
    if (host.empty()) return Result<Origin>::failure("缺少主机名");
    if (!std::all_of(host.begin(), host.end(), is_host_char)) {
      return Result<Origin>::failure("主机名无效");
    }
  }
  for (char c : host) origin.host += lower(c);

  origin.port = default_port(origin.scheme);
  if (has_port && !port_text.empty()) {
    // Five digits at most keeps std::stoi inside int range; "65536" passes this check but fails
    // the range check below, while "00080" gives 80.
    if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; })) {
      return Result<Origin>::failure("端口无效");
    }
    const int port = std::stoi(std::string(port_text));
    if (port > 65535) return Result<Origin>::failure("端口无效");
    origin.port = port;
  }
  return Result<Origin>::success(std::move(origin));
}

void OriginPolicy::allow(Origin origin) {
  // An origin already in the list is not added again, so the list holds no duplicates.
  if (!allows(origin)) origins_.push_back(std::move(origin));
}

bool OriginPolicy::allows(const Origin& origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

bool OriginPolicy::allows_url(std::string_view url) const {
  const auto origin = parse_origin(url);
  return origin.ok() && allows(origin.value());
}

}  // namespace norvale

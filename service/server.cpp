#include "service/server.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "service/input_rules.h"

namespace norvale {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  std::stringstream in(path);
  while (std::getline(in, part, '/')) {
    if (!part.empty()) out.push_back(percent_decode(part));
  }
  return out;
}

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Text that is not UTF-8 is written with replacement characters rather than failing.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

bool send_file(httplib::Response& res, const std::filesystem::path& file, bool no_cache) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  res.status = 200;
  res.set_content(data.str(), content_type_for(file).c_str());
  if (no_cache) res.set_header("Cache-Control", "no-cache");
  return true;
}

}  // namespace

bool allowed_origin(const std::string& origin, const std::string& host) {
  if (origin == "norvale://localhost") return true;
  if (!host.empty() && origin == "http://" + host) return true;  // the service's own pages
  for (const char* start : {"http://127.0.0.1", "http://localhost"}) {
    std::string prefix = start;
    if (origin.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = origin.substr(prefix.size());
    if (rest.empty()) return true;
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] < '0' || rest[i] > '9') return false;
    }
    return true;
  }
  return false;
}

std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool serve(Service& service, Publisher& publisher, const std::string& host, int port,
           const std::function<void(int)>& on_listening) {
  httplib::Server server;
  server.set_payload_max_length(64u * 1024u * 1024u);
  // The desktop window loads the web UI from its own origin and calls this service across
  // origins; sign-in travels in the Authorization header, never in cookies. Only the product's
  // own page origins are let in (any other web page opened on a venue PC is not); requests
  // without an Origin are answered as always.
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Vary", "Origin");
    if (!req.has_header("Origin")) return;
    std::string origin = req.get_header_value("Origin");
    if (!allowed_origin(origin, req.get_header_value("Host"))) return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    res.set_header("Access-Control-Max-Age", "600");
  });

  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    std::string raw_path = req.target.substr(0, req.target.find('?'));
    if (raw_path.empty()) raw_path = req.path;
    auto segments = split_path(raw_path);
    // A segment that does not decode to UTF-8 text (`%FF`) names nothing the service serves.
    for (const auto& segment : segments) {
      if (!is_valid_utf8(segment)) {
        send_json(res, 400, {{"ok", false}, {"error", "请求路径不合法"}});
        return;
      }
    }
    bool api = !segments.empty() && segments[0] == "api";

    if (!api) {
      if (req.method != "GET" && req.method != "HEAD") {
        send_json(res, 405, {{"ok", false}, {"error", "不支持的请求方法"}});
        return;
      }
      std::string joined;
      for (const auto& s : segments) joined += "/" + s;
      auto file = publisher.site_file(joined);
      if (!file || !send_file(res, *file, file->filename() == "index.html")) {
        res.status = 404;
        res.set_content("尚未发布前端版本：请先运行 norvale-data-service publish web/dist",
                        "text/plain; charset=utf-8");
      }
      return;
    }
    segments.erase(segments.begin());

    if (segments.size() == 1 && segments[0] == "client-version" && req.method == "GET") {
      auto build = publisher.current();
      if (!build) {
        send_json(res, 200, {{"ok", false}, {"error", "尚未发布前端版本"}});
      } else {
        send_json(res, 200, build->manifest);
      }
      return;
    }
    if (segments.size() == 2 && segments[0] == "client-asset" && req.method == "GET") {
      if (!valid_asset_name(segments[1])) {
        send_json(res, 400, {{"ok", false}, {"error", "资源名不合法: " + segments[1]}});
        return;
      }
      auto file = publisher.asset(segments[1]);
      if (!file || !send_file(res, *file, false)) {
        send_json(res, 404, {{"ok", false}, {"error", "没有这个资源: " + segments[1]}});
      }
      return;
    }

    ApiRequest request;
    request.method = req.method;
    request.segments = std::move(segments);
    for (const auto& [key, value] : req.params) request.query[key] = value;
    request.body = req.body;
    request.authorization = req.get_header_value("Authorization");
    request.client_address = req.remote_addr;
    ApiReply reply = service.handle(request);
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.content_type.empty()) {
      res.status = reply.status;
      res.set_content(reply.raw, reply.content_type);
    } else if (!reply.raw.empty()) {
      res.status = reply.status;
      res.set_content(reply.raw, "application/json; charset=utf-8");
    } else {
      send_json(res, reply.status, reply.body);
    }
  };

  // Whatever goes wrong inside answers a plain 500: the cause goes to the service's log, never
  // into the answer (cpp-httplib would otherwise put it into an `EXCEPTION_WHAT` header).
  auto guarded = [&](const httplib::Request& req, httplib::Response& res) {
    try {
      handler(req, res);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[数据服务] 处理请求失败: %s\n", e.what());
      send_json(res, 500, {{"ok", false}, {"error", "服务器内部错误"}});
    }
  };
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_json(res, 500, {{"ok", false}, {"error", "服务器内部错误"}});
      });

  server.Get(".*", guarded);
  server.Post(".*", guarded);
  server.Put(".*", guarded);
  server.Delete(".*", guarded);
  server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

  int bound =
      port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) return false;
  on_listening(bound);
  return server.listen_after_bind();
}

}  // namespace norvale

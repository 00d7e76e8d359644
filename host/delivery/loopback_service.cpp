#include "host/delivery/loopback_service.h"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/delivery/updater.h"
#include "host/platform/files.h"
#include "host/platform/socket.h"
#include "host/platform/text.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

constexpr size_t kRequestLimit = 4096;
// A connection that sends nothing is dropped after this long instead of holding its thread.
constexpr int kConnectionTimeoutSeconds = 30;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string make_answer(int status, std::string_view type, std::string_view body) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                       "\r\nContent-Type: " + std::string(type) +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\n"
                       "Connection: close\r\n\r\n";
  answer.append(body);
  return answer;
}

// The request target: the second word of the first line, or "/" when there is none.
std::string_view request_target(std::string_view request) {
  std::string_view line = request.substr(0, request.find('\n'));
  size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  while (i < line.size() && !is_space(line[i])) ++i;  // the method word
  while (i < line.size() && is_space(line[i])) ++i;
  const size_t start = i;
  while (i < line.size() && !is_space(line[i])) ++i;
  if (i == start) return "/";
  return line.substr(start, i - start);
}

// Whether joined to the folder the path would leave it: "..", a drive prefix such as "C:", or
// a leading separator.
bool leaves_folder(std::string_view relative) {
  if (relative.find("..") != std::string_view::npos) return true;
  if (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) return true;
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'))) {
    return true;
  }
  // A NUL byte would end the name early at the system call.
  return relative.find('\0') != std::string_view::npos;
}

void handle_connection(TcpSocket socket, fs::path cache) {
  socket.set_timeouts(kConnectionTimeoutSeconds);
  std::vector<char> buffer(kRequestLimit);
  auto got = socket.receive(buffer.data(), buffer.size());
  if (!got || got.value() == 0) return;
  // A cleared cache leaves no build: the cache folder itself then answers "not found".
  const fs::path folder = current_build_folder(cache).value_or(cache);
  const std::string answer =
      answer_request(folder, utf8_lossy(std::string_view(buffer.data(), got.value())));
  socket.send_all(answer);  // a client that went away only loses its answer
}

void accept_loop(TcpListener listener, fs::path folder) {
  for (;;) {
    auto connection = listener.accept();
    if (!connection) break;
    try {
      std::thread(handle_connection, std::move(connection).value(), folder).detach();
    } catch (const std::system_error&) {
      // No thread to be had right now: this connection is closed unanswered, the next is tried.
    }
  }
  listener.close();
}

}  // namespace

const char* content_type_for(std::string_view path) {
  const std::string lower = ascii_lower(path);
  const std::string_view p = lower;
  if (p.ends_with(".js") || p.ends_with(".mjs")) return "application/javascript; charset=utf-8";
  if (p.ends_with(".css")) return "text/css; charset=utf-8";
  if (p.ends_with(".html")) return "text/html; charset=utf-8";
  if (p.ends_with(".json")) return "application/json; charset=utf-8";
  if (p.ends_with(".svg")) return "image/svg+xml";
  if (p.ends_with(".png")) return "image/png";
  if (p.ends_with(".jpg") || p.ends_with(".jpeg")) return "image/jpeg";
  if (p.ends_with(".ico")) return "image/x-icon";
  if (p.ends_with(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

FileAnswer answer_file(const fs::path& folder, std::string_view target) {
  target = target.substr(0, target.find('?'));
  target = target.substr(0, target.find('#'));

  std::string_view relative = target;
  if (target == "/") {
    relative = "index.html";
  } else {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  }
  if (leaves_folder(relative)) return {403, "text/plain", "forbidden"};

  if (auto file = read_file(folder / relative)) {
    return {200, content_type_for(relative), std::move(file).value()};
  }
  if (auto page = read_file(folder / "index.html")) {
    return {200, "text/html; charset=utf-8", std::move(page).value()};
  }
  return {404, "text/plain", "not found"};
}

std::string answer_request(const fs::path& folder, std::string_view request) {
  const FileAnswer answer = answer_file(folder, request_target(request));
  return make_answer(answer.status, answer.content_type, answer.body);
}

Result<std::string> start_loopback_service(const fs::path& cache) {
  using R = Result<std::string>;
  const auto folder = current_build_folder(cache);
  if (!folder) return R::failure(cache.string() + " 里没有 index.html");
  auto listener = TcpListener::listen_loopback(kLoopbackPreferredPort);
  if (!listener) listener = TcpListener::listen_loopback(0);
  if (!listener) return R::failure("绑定端口失败: " + listener.error());
  auto port = listener.value().local_port();
  if (!port) return R::failure("读取端口失败: " + port.error());

  std::thread(accept_loop, std::move(listener).value(), cache).detach();
  return R::success("http://127.0.0.1:" + std::to_string(port.value()));
}

}  // namespace norvale

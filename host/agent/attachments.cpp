#include "host/agent/attachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "host/platform/paths.h"
#include "host/platform/process.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool is_base64_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The character whose code is the byte's value, as UTF-8 (bytes above 127 read as Latin-1).
std::string latin1_character(unsigned char c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

// The extension lands in a file name: anything that could lead out of the folder is refused.
bool is_safe_extension(std::string_view ext) {
  for (unsigned char c : ext) {
    if (c == '/' || c == '\\' || c < 0x20) return false;
  }
  return true;
}

Result<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<std::string>::failure(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Result<std::string>::success({});
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  unsigned int bits = 0;
  int pending = 0;
  for (unsigned char c : text) {
    if (is_base64_space(c)) continue;
    if (c == '=') break;
    const int value = base64_value(c);
    if (value < 0) return Result<std::string>::failure("非法字符: " + latin1_character(c));
    bits = (bits << 6) | static_cast<unsigned int>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<char>((bits >> pending) & 0xFF));
    }
  }
  return Result<std::string>::success(std::move(out));
}

fs::path attachments_folder() {
  return temp_dir() / "norvale-dashboard-attachments";
}

Result<std::string> save_temp_image(std::string_view data_url,
                                    const std::optional<std::string>& ext) {
  using R = Result<std::string>;
  const size_t comma = data_url.find(',');
  const std::string_view base64 =
      comma == std::string_view::npos ? data_url : data_url.substr(comma + 1);
  auto bytes = decode_base64(base64);
  if (!bytes) return R::failure("图片解码失败: " + bytes.error());

  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const long long millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  if (millis < 0) return R::failure("系统时间早于 1970-01-01");

  const std::string extension = ext.value_or("png");
  if (!is_safe_extension(extension)) return R::failure("图片扩展名无效: " + extension);

  const fs::path folder = attachments_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return R::failure("创建目录失败: " + ec.message());

  // The name alone is distinct only to the millisecond: never replace a picture saved earlier.
  fs::path file;
  UniqueFd fd;
  for (int attempt = 0; !fd.valid(); ++attempt) {
    std::string name = "shot-" + std::to_string(millis);
    if (attempt > 0) name += "-" + std::to_string(attempt);
    file = folder / (name + "." + extension);
    fd.reset(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid() && (errno != EEXIST || attempt >= 1000)) {
      return R::failure("写文件失败: " + system_error_text(errno));
    }
  }
  auto written = write_all(fd.get(), bytes.value());
  if (written && ::close(fd.release()) != 0) written = R::failure(system_error_text(errno));
  if (!written) {
    fs::remove(file, ec);
    return R::failure("写入失败: " + written.error());
  }
  fs::path full = fs::absolute(file, ec);
  return R::success(ec ? file.string() : full.string());
}

}  // namespace norvale

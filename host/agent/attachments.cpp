#include "host/agent/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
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

// Only pictures are saved: the extension lands in a file name that the agent is told to read.
bool is_picture_extension(std::string_view ext) {
  static constexpr std::array<std::string_view, 6> kPictures = {"png", "jpg",  "jpeg",
                                                                "gif", "webp", "bmp"};
  std::string lower(ext);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kPictures.begin(), kPictures.end(), lower) != kPictures.end();
}

// The attachments folder, opened for use: made private to this user (0700) when new; an existing
// one is used only when it is a real folder (not a symbolic link) owned by this user, and is then
// tightened to 0700. Every later step goes through the answered descriptor, so the folder
// cannot be swapped for another between the check and the writes.
Result<UniqueFd> open_private_folder(const fs::path& folder) {
  using R = Result<UniqueFd>;
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return R::failure("创建目录失败: " + ec.message());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return R::failure("创建目录失败: " + system_error_text(errno));
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const int error = errno;
    struct stat link {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return R::failure("附件目录是符号链接，已拒绝使用: " + folder.string());
    }
    if (error == ENOTDIR) return R::failure("创建目录失败: 同名文件已存在: " + folder.string());
    return R::failure("创建目录失败: " + system_error_text(error));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return R::failure("创建目录失败: " + system_error_text(errno));
  if (info.st_uid != ::geteuid()) {
    return R::failure("附件目录属于其他用户，已拒绝使用: " + folder.string());
  }
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    return R::failure("创建目录失败: " + system_error_text(errno));
  }
  return R::success(std::move(fd));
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
  if (!is_picture_extension(extension)) return R::failure("图片扩展名无效: " + extension);

  const fs::path folder = attachments_folder();
  auto opened = open_private_folder(folder);
  if (!opened) return R::failure(opened.error());
  const UniqueFd dir = std::move(opened).value();

  // The name alone is distinct only to the millisecond: never replace a picture saved earlier.
  std::string name;
  UniqueFd fd;
  for (int attempt = 0; !fd.valid(); ++attempt) {
    name = "shot-" + std::to_string(millis);
    if (attempt > 0) name += "-" + std::to_string(attempt);
    name += "." + extension;
    fd.reset(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600));
    if (!fd.valid() && (errno != EEXIST || attempt >= 1000)) {
      return R::failure("写文件失败: " + system_error_text(errno));
    }
  }
  auto written = write_all(fd.get(), bytes.value());
  if (written && ::close(fd.release()) != 0) written = R::failure(system_error_text(errno));
  if (!written) {
    ::unlinkat(dir.get(), name.c_str(), 0);
    return R::failure("写入失败: " + written.error());
  }
  const fs::path file = folder / name;
  std::error_code ec;
  fs::path full = fs::absolute(file, ec);
  return R::success(ec ? file.string() : full.string());
}

}  // namespace norvale

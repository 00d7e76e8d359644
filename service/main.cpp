// norvale-data-service: the reference data service of 诺维电竞仪表盘.
//   norvale-data-service [--port N] [--host H] [--data DIR]
//   norvale-data-service publish DIST_DIR [--sign-key FILE] [--data DIR]
//   norvale-data-service backup FILE [--data DIR]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "service/backup.h"
#include "service/crypto.h"
#include "service/database.h"
#include "service/publish.h"
#include "service/server.h"
#include "service/service.h"

namespace fs = std::filesystem;
using namespace norvale;

namespace {

const char* kUsage =
    "用法:\n"
    "  norvale-data-service [--port N] [--host H] [--data DIR]\n"
    "  norvale-data-service publish DIST_DIR [--sign-key FILE] [--data DIR]\n"
    "  norvale-data-service backup FILE [--data DIR]\n";

// An unset variable and one set to empty text both read as empty, so callers treat them alike.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The base is the first non-empty of LOCALAPPDATA, XDG_DATA_HOME and HOME/.local/share, or else
// the working folder; the service's own subfolder is added to whichever is chosen.
fs::path default_data_dir() {
  fs::path base;
  if (!env("LOCALAPPDATA").empty()) {
    base = env("LOCALAPPDATA");
  } else if (!env("XDG_DATA_HOME").empty()) {
    base = env("XDG_DATA_HOME");
  } else if (!env("HOME").empty()) {
    base = fs::path(env("HOME")) / ".local" / "share";
  } else {
    base = fs::current_path();
  }
  return base / "诺维电竞仪表盘" / "data-service";
}

// Owner-only permissions are set only on a folder this call created, so an existing folder keeps
// its mode; a path that exists but is not a folder fails.
bool prepare_data_dir(const fs::path& dir) {
  std::error_code ec;
  bool existed = fs::exists(dir, ec);
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    std::cerr << "无法创建数据目录 " << dir << ": " << ec.message() << std::endl;
    return false;
  }
  if (!existed) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return true;
}

// Writes the generated first-owner password to a file only its user can read.
bool write_secret(const fs::path& file, const std::string& text) {
  // The mode passed to open applies only when the file is created and is reduced by the umask, so
  // fchmod also sets 0600 on a file that already existed.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  ok = ok && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close runs even after a failed write, and a failed close also makes the result false.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// Binary units with one decimal: 1536 bytes gives 1.5 KB, and amounts below 1024 bytes still show
// in KB, such as 0.5 KB for 512.
std::string size_text(std::uintmax_t bytes) {
  char text[32];
  if (bytes >= 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f GB",
                  static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  } else if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Ignored so that writing to a socket the client has closed reports an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string host = "127.0.0.1";
  int port = 8911;
  fs::path data_dir = default_data_dir();
  std::string command;
  fs::path dist;
  fs::path backup_file;
  std::optional<fs::path> sign_key;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after an option; a missing one ends the program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " 缺少取值\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") {
      std::string text = value();
      char* end = nullptr;
      long number = std::strtol(text.c_str(), &end, 10);
      // The whole text must be a number from 0 to 65535. Port 0 is accepted, and the port actually
      // bound is the one printed by the callback given to serve.
      if (text.empty() || *end != '\0' || number < 0 || number > 65535) {
        std::cerr << "端口不正确: " << text << "\n";
        return 2;
      }
      port = static_cast<int>(number);
    } else if (arg == "--host") {
      host = value();
    } else if (arg == "--data") {
      data_dir = value();
    } else if (arg == "--sign-key") {
      sign_key = fs::path(value());
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (command.empty() && arg == "publish") {
      command = "publish";
      if (i + 1 >= argc) {
        std::cerr << "publish 需要前端构建目录\n" << kUsage;
        return 2;
      }
      dist = argv[++i];
    } else if (command.empty() && arg == "backup") {
      command = "backup";
      if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
        std::cerr << "backup 需要备份文件名\n" << kUsage;
        return 2;
      }
      backup_file = argv[++i];
    } else {
      std::cerr << "未知参数: " << arg << "\n" << kUsage;
      return 2;
    }
  }

  if (sign_key && command != "publish") {
    std::cerr << "--sign-key 只用于 publish\n" << kUsage;
    return 2;
  }

  if (command == "backup") {
    // Reads the data folder as it is; a missing one is an error, never created here.
    std::string problem = backup_database(data_dir / "norvale.db", backup_file);
    // Any non-empty text from backup_database is a failure and ends with status 1.
    if (!problem.empty()) {
      std::cerr << "备份失败: " << problem << std::endl;
      return 1;
    }
    std::cout << "已备份到 " << backup_file.string() << std::endl;
    return 0;
  }

  if (!prepare_data_dir(data_dir)) return 1;

  if (command == "publish") {
    Publisher publisher(data_dir);
    auto result = publisher.publish(dist, sign_key);
    if (!result) {
      std::cerr << "发布失败: " << result.error() << std::endl;
      return 1;
    }
    if (result.value().value("unchanged", false)) {
      std::cout << "前端与已发布的版本 " << result.value().value("buildId", "")
                << " 相同，不再重复发布" << (sign_key ? "（清单已重新签名）" : "") << std::endl;
      return 0;
    }
    std::cout << "已发布前端版本 " << result.value().value("buildId", "") << " 到 "
              << (data_dir / "publish").string() << (sign_key ? "（清单已签名）" : "")
              << std::endl;
    return 0;
  }

  // Tokens last seven days unless the variable gives a positive count of seconds. atoll reads text
  // that is not a number as 0, which is refused.
  std::int64_t ttl = 7 * 24 * 3600;
  if (!env("NORVALE_TOKEN_TTL_SECONDS").empty()) {
    ttl = std::atoll(env("NORVALE_TOKEN_TTL_SECONDS").c_str());
    if (ttl <= 0) {
      std::cerr << "NORVALE_TOKEN_TTL_SECONDS 必须是正整数\n";
      return 2;
    }
  }

  SigninGuardSettings signin;
  struct Setting {
    const char* name;
    double* number;
    int* whole;
    double least;
  };
  // The two failure counts are int fields, so they are parsed through these doubles and then
  // copied into the int field.
  double free_failures = signin.free_failures, lock_failures = signin.lock_failures;
  // Each row gives the variable, where its parsed value goes, the int field for whole-number
  // settings, and its least value. Only the lock count needs at least one failure.
  const Setting settings[] = {
      {"NORVALE_SIGNIN_FREE_FAILURES", &free_failures, &signin.free_failures, 0},
      {"NORVALE_SIGNIN_DELAY_SECONDS", &signin.delay_seconds, nullptr, 0},
      {"NORVALE_SIGNIN_MAX_DELAY_SECONDS", &signin.max_delay_seconds, nullptr, 0},
      {"NORVALE_SIGNIN_LOCK_FAILURES", &lock_failures, &signin.lock_failures, 1},
      {"NORVALE_SIGNIN_LOCK_MINUTES", &signin.lock_minutes, nullptr, 0},
  };
  for (const auto& setting : settings) {
    std::string text = env(setting.name);
    if (text.empty()) continue;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    bool whole = setting.whole == nullptr || value == static_cast<double>(static_cast<int>(value));
    // The whole text must parse, and the negated comparison also refuses NaN. Values above a
    // million are refused, and so are fractions such as 2.5 for the int settings.
    if (*end != '\0' || !(value >= setting.least) || value > 1e6 || !whole) {
      std::cerr << setting.name << " 取值不正确: " << text << "\n";
      return 2;
    }
    *setting.number = value;
    if (setting.whole) *setting.whole = static_cast<int>(value);
  }

  // The space the data has left, as the service sees it at start.
  const std::uintmax_t free_bytes = free_disk_bytes(data_dir);
  std::cout << "[数据服务] 数据目录 " << data_dir.string() << " 所在磁盘可用空间 "
            << size_text(free_bytes) << std::endl;

  try {
    Service service(ServiceOptions{data_dir, ttl, signin});
    // When the database opens read-only, the service still starts.
    if (service.database().read_only()) {
      std::cout << "[数据服务] 磁盘已满（可用 " << size_text(free_disk_bytes(data_dir))
                << "），数据服务以只读方式启动：可以登录、查看数据，保存都会失败；"
                   "清理磁盘空间后请重启数据服务"
                << std::endl;
    }
    std::optional<std::string> configured;
    if (const char* value = std::getenv("NORVALE_OWNER_PASSWORD")) configured = value;
    // An empty variable counts as unset and leads to a generated password. A non-empty one must be
    // at least six bytes long.
    if (configured && !configured->empty() && configured->size() < 6) {
      std::cerr << "NORVALE_OWNER_PASSWORD 至少 6 位" << std::endl;
      return 2;
    }
    // A generated password goes only to its file, never to the output (a service's output ends
    // up in a log). The file is written before the account exists, so that a password nobody
    // could read never becomes the owner's.
    const bool generate = !configured || configured->empty();
    const fs::path file = service.first_owner_password_file();
    // The generated password is first written beside the final file under a .new name, and that
    // file is renamed only once the account exists.
    fs::path pending = file;
    pending += ".new";
    std::optional<std::string> password = configured;
    bool can_create = true;
    if (generate) {
      password = random_password();
      can_create = write_secret(pending, *password + "\n");
    }
    FirstOwner owner;
    if (can_create) {
      // A configured password is passed as given, and owner.created reports whether an account was
      // made.
      owner = service.ensure_first_owner(password);
    } else {
      std::error_code ec;
      // The pending file is removed in case open created it before the write failed.
      fs::remove(pending, ec);
      std::cerr << "[数据服务] 无法写入 " << pending.string()
                << "，没有创建老板账号（如需创建，请检查数据目录后重启数据服务）" << std::endl;
    }
    // When ensure_first_owner created nothing, the pending password is discarded and the final
    // file stays as it was.
    if (generate && can_create) {
      std::error_code ec;
      if (owner.created) {
        fs::rename(pending, file, ec);
      } else {
        fs::remove(pending, ec);
      }
      if (owner.created && !ec) {
        std::cout << "[数据服务] 已创建老板账号 admin，初始密码在 " << file.string()
                  << "（仅数据服务的用户可读），登录后请尽快修改密码" << std::endl;
      } else if (owner.created) {
        std::cerr << "[数据服务] 无法写入 " << file.string() << ": " << ec.message()
                  << "；初始密码留在 " << pending.string() << std::endl;
      }
    } else if (owner.created) {
      std::cout << "[数据服务] 已用 NORVALE_OWNER_PASSWORD 创建老板账号 admin" << std::endl;
    }

    Publisher publisher(data_dir);
    // A false result from serve is reported as an address that could not be listened on.
    bool served = serve(service, publisher, host, port, [&](int bound) {
      std::cout << "listening on http://" << host << ":" << bound << std::endl;
    });
    if (!served) {
      std::cerr << "无法监听 " << host << ":" << port << "（端口被占用或地址不可用）" << std::endl;
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "数据服务启动失败: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

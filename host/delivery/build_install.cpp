#include "host/delivery/build_install.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>

#include "host/delivery/updater.h"
#include "host/platform/files.h"
#include "host/result.h"

namespace norvale {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A fresh, empty folder beside the builds, named so that no build identifier can be it
// ("~" is not allowed in one).
Result<fs::path> make_folder_beside_builds(const fs::path& builds, const std::string& purpose) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        builds /
        ("~" + purpose + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(Clock::now().time_since_epoch().count() % 1000000007));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) return Result<fs::path>::success(folder);
    if (ec) return Result<fs::path>::failure(ec.message());
  }
  return Result<fs::path>::failure(std::strerror(EEXIST));
}

// Removes a folder when it goes out of scope, unless released.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  ~FolderGuard() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void release() { folder_.clear(); }

 private:
  fs::path folder_;
};

// Removes the builds other than the one just switched in and the one shown before it, and the
// leftovers of interrupted checks.
void prune_builds(const fs::path& builds, const std::set<std::string>& keep) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(builds, ec), end; !ec && it != end; it.increment(ec)) {
    if (!keep.contains(it->path().filename().string())) doomed.push_back(it->path());
  }
  for (const auto& folder : doomed) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace

// Writes the verified files and the start page into a staging folder, moves it to
// builds/<id> and only then switches current.txt to it; any failure leaves current.txt and
// the build it names as they were.
std::optional<std::string> install_build(const fs::path& cache, const std::string& build_id,
                                         const std::string& previous,
                                         const std::vector<BuildFile>& files,
                                         const std::string& start_page) {
  const fs::path builds = cache / "builds";
  std::error_code ec;
  fs::create_directories(builds, ec);
  if (ec) return "创建缓存目录失败: " + ec.message();
  auto staging = make_folder_beside_builds(builds, "staging");
  if (!staging) return "创建缓存目录失败: " + staging.error();
  FolderGuard staging_guard(staging.value());

  for (const BuildFile& file : files) {
    auto written = write_file(staging.value() / file.name, file.bytes, Durability::kSynced);
    if (!written) return "写入 " + file.name + " 失败: " + written.error();
  }
  auto page_written = write_file(staging.value() / "index.html", start_page, Durability::kSynced);
  if (!page_written) return "写入 index.html 失败: " + page_written.error();
  sync_folder(staging.value());

  // A folder of this identifier left by an earlier attempt is not the one shown (else the
  // check would have found the cache up to date): it steps aside for the verified files.
  const fs::path target = build_folder(cache, build_id);
  if (fs::exists(fs::symlink_status(target, ec))) {
    auto aside = make_folder_beside_builds(builds, "old");
    if (!aside) return "写入 " + build_id + " 失败: " + aside.error();
    FolderGuard aside_guard(aside.value());
    fs::rename(target, aside.value() / "build", ec);
    if (ec) return "写入 " + build_id + " 失败: " + ec.message();
  }
  fs::rename(staging.value(), target, ec);
  if (ec) return "写入 " + build_id + " 失败: " + ec.message();
  staging_guard.release();
  sync_folder(builds);

  auto switched = replace_file(cache / "current.txt", build_id, Durability::kSynced);
  if (!switched) return "写入 current.txt 失败: " + switched.error();
  prune_builds(builds, {build_id, previous});
  return std::nullopt;
}

}  // namespace norvale

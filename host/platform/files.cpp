/*
 * Whole-file reads and writes over raw POSIX descriptors, with each failure turned into the
 * system's error text through errno. Fd owns one descriptor for the length of a call, and
 * write_file builds on write_all, which loops until every byte is written. replace_file writes a
 * uniquely named sibling through write_file and renames it over the target. With kSynced it then
 * flushes the parent folder through sync_folder, so the rename itself reaches the disk.
 */
#include "host/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace norvale {
namespace {

// Reads errno as it stands, so it must be called straight after the failing call, before anything
// else can change errno.
std::string last_error() {
  return std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, answering false when the system reports a failure (for example a full disk).
  bool close() {
    // fd_ is cleared before closing so the destructor never closes the same number again, even
    // when close reports a failure.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A write may take fewer bytes than asked, so the rest is resent from where it stopped; EINTR
// retries without consuming anything.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  using R = Result<std::string>;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return R::failure(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return R::failure(last_error());
  // Opening a folder read-only succeeds, so the mode is checked to fail early with the EISDIR
  // text.
  if (S_ISDIR(st.st_mode)) return R::failure(std::strerror(EISDIR));
  std::string data;
  // st_size only sizes the reservation: the loop reads until end of file, so a file whose reported
  // size is 0 or stale is still read whole.
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return R::failure(last_error());
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return R::success(std::move(data));
}

Result<bool> write_file(const std::filesystem::path& path, std::string_view bytes,
                        Durability durability) {
  using R = Result<bool>;
  // 0644 is still narrowed by the process umask; O_TRUNC drops any previous content before the new
  // bytes go in.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return R::failure(last_error());
  if (!write_all(fd.get(), bytes)) return R::failure(last_error());
  // The sync happens before close so the bytes are on the disk before write_file answers success.
  if (durability == Durability::kSynced && ::fsync(fd.get()) != 0) return R::failure(last_error());
  // close can report a deferred write error, so its result is checked here rather than left to the
  // destructor.
  if (!fd.close()) return R::failure(last_error());
  return R::success(true);
}

Result<bool> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          Durability durability) {
  using R = Result<bool>;
  // The pid plus a per-process counter gives each call, across threads and processes, its own
  // name, e.g. data.json.tmp-4121-0 and then data.json.tmp-4121-1.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  auto written = write_file(temp, bytes, durability);
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // The temporary file sits in the same folder, so the rename stays on one file system and swaps
  // the content in a single step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string error = last_error();
    ::unlink(temp.c_str());
    return R::failure(error);
  }
  // The rename is an entry of the parent folder, so that folder must be synced for the new name to
  // survive a power cut.
  if (durability == Durability::kSynced) sync_folder(path.parent_path());
  return R::success(true);
}

void sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace norvale

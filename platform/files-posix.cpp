// Files and directories on Linux and other POSIX hosts.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/ascii.h"
#include "platform/posix_internal.h"

using posix::case_variant;
using posix::has_nul;

namespace posix {

void split_path(const std::string& path, std::string& dir, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}


std::optional<std::string> case_variant(const std::string& path) {
  std::string dir, name;
  split_path(path, dir, name);
  if (name.empty()) return std::nullopt;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (struct dirent* e = readdir(d)) {
    std::string_view found(e->d_name);
    if (found != name && equal_ignoring_ascii_case(found, name) && (!best || found < *best))
      best = std::string(found);
  }
  closedir(d);
  if (!best) return std::nullopt;
  return path.substr(0, path.size() - name.size()) + *best;
}


}  // namespace posix

namespace {

// The path under which |path| or a letter-case variant of its last component exists, with its
// status (links followed), or nothing (errno set).
std::optional<std::string> stat_any_case(const std::string& path, struct stat& st) {
  if (has_nul(path)) {
    errno = ENOENT;
    return std::nullopt;
  }
  if (stat(path.c_str(), &st) == 0) return path;
  if (errno != ENOENT) return std::nullopt;
  if (auto other = case_variant(path); other && stat(other->c_str(), &st) == 0) return other;
  errno = ENOENT;
  return std::nullopt;
}

}  // namespace

int host_open_read(const std::string& path) {
  // The type is checked before the open: opening a FIFO releases a writer blocked on it, and
  // opening a device can have effects of its own.
  struct stat st;
  auto name = stat_any_case(path, st);
  if (!name) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  // Whatever takes the file's place between the check and the open can neither block the open
  // nor become the controlling terminal, and is refused after it.
  int fd = open(name->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int host_open_write(const std::string& path) {
  if (has_nul(path)) {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK: a FIFO that no one reads fails the open at once instead of blocking it.
  const int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    if (auto other = case_variant(path)) fd = open(other->c_str(), flags);
    // A new file gets the name itself: O_EXCL creates nothing through a dangling symbolic
    // link, whose target could lie in any directory.
    if (fd < 0) fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  }
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool host_is_same_file(int fd, const std::string& path) {
  if (has_nul(path)) return false;
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0) return false;
  if (stat(path.c_str(), &named) != 0) {
    auto other = case_variant(path);
    if (!other || stat(other->c_str(), &named) != 0) return false;
  }
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::optional<int64_t> host_file_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

std::optional<int64_t> host_modified_time(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int host_create_exclusive(const std::string& path) {
  if (has_nul(path) || case_variant(path)) {
    errno = EEXIST;
    return -1;
  }
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

long host_read(int fd, char* data, size_t size) {
  for (;;) {
    ssize_t n = read(fd, data, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

long host_read_at(int fd, char* data, size_t size, int64_t offset) {
  for (;;) {
    ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // The kernel refuses a read whose end would pass the largest position: no file reaches it.
    return errno == EINVAL && offset > 0 ? 0 : -1;
  }
}

bool host_write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool host_seek(int fd, int64_t offset) {
  return offset >= 0 && lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

bool host_close(int fd) { return close(fd) == 0 || errno == EINTR; }

std::vector<std::string> host_list_dir(const std::string& dir) {
  std::vector<std::string> names;
  if (has_nul(dir)) return names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (struct dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

bool host_is_regular_file(const std::string& path) {
  struct stat st;
  return !has_nul(path) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string host_program_path(const char* argv0) {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return argv0 ? argv0 : "";
    if (static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> host_current_dir() {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

bool host_file_exists(const std::string& path) {
  if (has_nul(path)) return false;
  struct stat st;
  return lstat(path.c_str(), &st) == 0 || case_variant(path).has_value();
}

bool host_remove(const std::string& path) { return !has_nul(path) && unlink(path.c_str()) == 0; }

bool host_remove_in_handler(const char* path) { return unlink(path) == 0; }

static_assert(kStdoutDescriptor == STDOUT_FILENO && kStderrDescriptor == STDERR_FILENO);

// The host services of platform.h on Linux and other POSIX hosts.
#include "platform/platform.h"

#include "common/ascii.h"
#include "common/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Splits a path into the directory to open ("." for none) and the last component.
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

// The path of the first entry (in byte order) whose name equals the last component of |path|
// but for ASCII letter case, or nothing. The exact name is the caller's first try.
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

// A path with a NUL byte inside names no file: the host would see only the bytes before it.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Opens |path| with |flags|, retrying under a letter-case variant when it does not exist.
int open_any_case(const std::string& path, int flags, mode_t mode = 0) {
  if (has_nul(path)) {
    errno = ENOENT;
    return -1;
  }
  int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (auto other = case_variant(path)) return open(other->c_str(), flags | O_CLOEXEC, mode);
  errno = ENOENT;
  return -1;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int host_open_read(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is refused.
  int fd = open_any_case(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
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

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Greedy matching with one back-track point: the last '*' seen.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> host_find_files(const std::string& dir, std::string_view pattern) {
  std::vector<std::string> names;
  if (pattern.find('/') != std::string_view::npos || has_nul(dir)) return names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  bool want_hidden = !pattern.empty() && pattern[0] == '.';
  while (struct dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name[0] == '.' && !want_hidden) continue;
    if (!wildcard_match(pattern, name)) continue;
    std::string full = dir + std::string(name);
    if (is_regular_file(full)) names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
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

std::optional<std::string> host_getenv(const char* name) {
  const char* value = getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

void (*termination_cleanup)() = nullptr;

void on_termination(int sig) {
  if (termination_cleanup) termination_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
}

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void host_catch_termination(void (*cleanup)()) {
  termination_cleanup = cleanup;
  struct sigaction act {};
  act.sa_handler = on_termination;
  sigemptyset(&act.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller's parent chose to ignore (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &act, nullptr);
  }
}

void host_hold_termination(bool hold) {
  sigset_t set = termination_signals();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool host_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

int host_run_shell(const std::string& command) {
  // As system(3) does: the waiting program ignores SIGINT and SIGQUIT, the child gets them back.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  char sh[] = "/bin/sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);

  int result = -1;
  if (rc == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
      result = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result = 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

bool codeset_is_sjis(std::string_view codeset) {
  for (std::string_view name : {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "SHIFT-JIS"})
    if (equal_ignoring_ascii_case(codeset, name)) return true;
  return false;
}

std::optional<std::string> host_locale_codeset() {
  std::optional<std::string> codeset;
  // The name is copied before the locale goes back to "C", which may free it.
  if (setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, "C");
  return codeset;
}

bool host_locale_is_sjis() {
  auto codeset = host_locale_codeset();
  return codeset && codeset_is_sjis(*codeset);
}

std::string host_temp_dir() {
  const char* dir = getenv("TMPDIR");
  return (dir && *dir) ? dir : "/tmp";
}

const char* host_find_last(const char* data, char byte, size_t size) {
#if defined(__GLIBC__) || defined(__linux__)
  return static_cast<const char*>(memrchr(data, byte, size));
#else
  while (size > 0)
    if (data[--size] == byte) return data + size;
  return nullptr;
#endif
}

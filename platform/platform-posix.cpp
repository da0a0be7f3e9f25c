// The host services of platform.h on Linux and other POSIX hosts.
#include "platform/platform.h"

#include "common/ascii.h"
#include "common/locale_name.h"
#include "common/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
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

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool host_start_up() {
  bool stdout_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    // The lower ones are open, so the new descriptor is |fd| itself. It stays open across exec,
    // as a standard descriptor of the pager.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  signal(SIGXFSZ, SIG_IGN);
  return stdout_closed;
}

void host_end_on_broken_pipe(bool ends_program) { signal(SIGPIPE, ends_program ? SIG_DFL : SIG_IGN); }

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
// The named temporary file of a FileReplacement, removed when a signal ends the program.
const char* volatile replacement_temp = nullptr;
// The /bin/sh that host_run_shell waits for, 0 when none runs.
volatile sig_atomic_t shell_pid = 0;

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Holds the termination signals back for as long as it lives, so that a name on disk and the
// handler's record of it change together.
struct TerminationHold {
  sigset_t before;
  TerminationHold() {
    sigset_t set = termination_signals();
    sigprocmask(SIG_BLOCK, &set, &before);
  }
  ~TerminationHold() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

// Sends |sig| on to the command that host_run_shell runs and waits for it to end. It shares our
// process group: when we lead that group (a job of an interactive shell) the whole group gets
// the signal, and /bin/sh and every process still in the group that it left behind (we adopt
// them) are waited for, but never one that left the group, such as a daemon started with setsid,
// which may run for as long as it likes; otherwise the group also holds whoever started us, and
// only /bin/sh gets it.
void pass_on_to_shell(int sig) {
  pid_t pid = shell_pid;
  const bool leader = getpgrp() == getpid();
  kill(leader ? 0 : pid, sig);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!leader) return;
  // 0: any child in our process group, the pager's.
  while (waitpid(0, &status, 0) >= 0 || errno == EINTR) {
  }
}

void on_termination(int sig) {
  // SIGINT is ignored while the command runs; it reaches the command from the terminal alone.
  if (shell_pid > 0 && sig != SIGINT) pass_on_to_shell(sig);
  if (const char* temp = replacement_temp) unlink(temp);
  if (termination_cleanup) termination_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
}

}  // namespace

void host_catch_termination(void (*cleanup)()) {
  termination_cleanup = cleanup;
  struct sigaction act {};
  act.sa_handler = on_termination;
  act.sa_mask = termination_signals();  // one handler at a time: it may wait for the pager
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

namespace {

// Tries at most this many names for a named temporary file; each one taken is another
// process's file, and the names are random.
constexpr int kTempNameTries = 100;
// Random letters and digits that end a temporary file's name.
constexpr int kTempNameRandomBytes = 6;

// "<dir>.<name>.<random>" for the file <dir><name>: hidden, and ending in no extension of the
// target's kind, so that no wildcard search for "*.MDF" or ".*.MDF" can find it.
std::string temp_name_for(const std::string& target) {
  static uint64_t state = 0;
  if (state == 0) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<uint64_t>(now.tv_sec) << 30) ^ static_cast<uint64_t>(now.tv_nsec) ^
            (static_cast<uint64_t>(getpid()) << 40) ^ 1;
  }
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;  // a 64-bit LCG step
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string dir, name;
  split_path(target, dir, name);
  std::string temp = target.substr(0, target.size() - name.size()) + "." + name + ".";
  uint64_t bits = state >> 16;
  for (int i = 0; i < kTempNameRandomBytes; ++i) {
    temp += kAlphabet[bits % (sizeof kAlphabet - 1)];
    bits /= sizeof kAlphabet - 1;
  }
  return temp;
}

// Records |name| as the replacement's temporary file, for the signal handler too.
void record_temp(FileReplacement& file, const std::string& name) {
  file.temp = name;
  replacement_temp = file.temp.c_str();
}

// Removes the named temporary file, if any, and forgets it.
void drop_temp(FileReplacement& file) {
  TerminationHold hold;
  if (!file.temp.empty()) unlink(file.temp.c_str());
  replacement_temp = nullptr;
  file.temp.clear();
}

// Creates the file |file.target| is replaced by: without a name where the host can give it
// one later (nothing is left behind by a program that is killed), else under a new hidden one.
bool create_temp(FileReplacement& file) {
#ifdef O_TMPFILE
  std::string dir, name;
  split_path(file.target, dir, name);
  int fd = host_replace_unnamed ? open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    // The name is given through /proc, which must be there.
    struct stat st;
    if (stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) == 0) {
      file.fd = fd;
      return true;
    }
    close(fd);
  }
#endif
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string temp = temp_name_for(file.target);
    TerminationHold hold;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      record_temp(file, temp);
      file.fd = fd;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives the unnamed temporary file a hidden name beside its target.
bool name_temp(FileReplacement& file) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string temp = temp_name_for(file.target);
    TerminationHold hold;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      record_temp(file, temp);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives the new file the owner and group of the one it replaces. Returns false when the host
// refuses it.
bool keep_owner(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool open_in_place(const std::string& path, FileReplacement& file) {
  file.in_place = true;
  file.fd = host_open_write(path);
  return file.fd >= 0;
}

}  // namespace

bool host_replace_unnamed = true;

bool host_replace_begin(const std::string& path, FileReplacement& file) {
  file = FileReplacement{};
  if (has_nul(path)) {
    errno = ENOENT;
    return false;
  }
  file.target = path;
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (!exists) {
    if (errno != ENOENT) return false;
    if (auto other = case_variant(path); other && lstat(other->c_str(), &st) == 0) {
      file.target = *other;
      exists = true;
    }
  }
  // A rename would cut the link to the file that the others name.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return open_in_place(path, file);
  if (exists) {
    // A file we may not write stays as it is, as when it was emptied and written in place.
    int probe = open(file.target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
    file.mode = st.st_mode & 0777;
  } else {
    file.mode = 0666 & ~current_umask();
  }
  if (!create_temp(file)) return false;
  if (exists && !keep_owner(file.fd, st)) {
    // Replaced, the file would change hands: it is written in place instead.
    close(file.fd);
    drop_temp(file);
    return open_in_place(path, file);
  }
  return true;
}

bool host_replace_commit(FileReplacement& file) {
  bool ok = true;
  if (!file.in_place) {
    // The data reaches the disk before the rename, so that a power cut or a crash of the
    // system finds the old index or the whole new one, never an empty file under its name. It
    // costs a 200 MB build a few milliseconds.
    ok = fchmod(file.fd, file.mode) == 0 && fdatasync(file.fd) == 0;
    if (ok && file.temp.empty()) ok = name_temp(file);
  }
  if (!host_close(file.fd)) ok = false;
  file.fd = -1;
  if (file.in_place) return ok;
  if (ok) {
    TerminationHold hold;
    ok = rename(file.temp.c_str(), file.target.c_str()) == 0;
    if (ok) {
      replacement_temp = nullptr;
      file.temp.clear();
    }
  }
  if (!ok) drop_temp(file);
  return ok;
}

void host_replace_abandon(FileReplacement& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.in_place) drop_temp(file);
}

bool host_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

int host_run_shell(const std::string& command) {
  // As system(3) does: the waiting program ignores SIGINT and SIGQUIT, the child gets them back.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

#ifdef PR_SET_CHILD_SUBREAPER
  // The pager that /bin/sh starts becomes our child when /bin/sh ends first, so that a signal
  // passed on can wait for it.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  // The termination signals wait until shell_pid names the child, which starts with the mask
  // of before.
  sigset_t termination = termination_signals(), before;
  sigprocmask(SIG_BLOCK, &termination, &before);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &before);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char sh[] = "/bin/sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) shell_pid = pid;
  sigprocmask(SIG_SETMASK, &before, nullptr);

  int result = -1;
  if (rc == 0) {
    // Waits without reaping, so that the handler never signals a process number that another
    // process has been given meanwhile; reaps with the signals held.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &termination, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    shell_pid = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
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
  if (setlocale(LC_CTYPE, "")) {
    codeset = nl_langinfo(CODESET);
  } else {
    // A locale that is not installed (common in containers): its name still says the codeset.
    // The name is the one setlocale tried, the first of these that is set and not empty.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = getenv(variable);
      if (name && *name) {
        codeset = codeset_in_locale_name(name);
        break;
      }
    }
  }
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

static_assert(kStdoutDescriptor == STDOUT_FILENO && kStderrDescriptor == STDERR_FILENO);

void host_exit_now(int status) { _exit(status); }

// Replacing a file as a whole on Linux and other POSIX hosts: a temporary file beside it, renamed
// over it once complete.
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"
#include "platform/posix_internal.h"

using posix::case_variant;
using posix::has_nul;
using posix::replacement_temp;
using posix::split_path;
using posix::TerminationHold;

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
bool create_temp(FileReplacement& file, bool unnamed_allowed) {
  (void)unnamed_allowed;  // without O_TMPFILE every temporary file is named
#ifdef O_TMPFILE
  std::string dir, name;
  split_path(file.target, dir, name);
  int fd = unnamed_allowed ? open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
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

bool host_replace_begin(const std::string& path, FileReplacement& file, bool unnamed_allowed) {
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
  if (!create_temp(file, unnamed_allowed)) return false;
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

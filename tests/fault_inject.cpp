// A fault-injection library for the end-to-end cases, loaded into a program with LD_PRELOAD:
// it fails or changes the host calls on one chosen file as a failing disk or another program
// would, so that the programs' handling of those faults can be tested with the real binaries.
// Nothing happens unless FAULT_FILE is set. The variables (see docs/testing.md):
//   FAULT_FILE=NAME           the file name (its last component, as opened) the faults apply to
//   FAULT_READ_EIO=N          the N-th read of that file (read or pread, counted over all its
//                             descriptors and threads, from 1) and every later one fail with EIO
//   FAULT_READ_EIO_AT=OFFSET  every read of that file that would reach the byte at OFFSET fails
//                             with EIO, as at a block that the disk cannot read, whichever thread
//                             reads it and in whatever order
//   FAULT_TRUNCATE_AT_READ=SIZE  right after the first read of the file, it is truncated to SIZE
//                             bytes, as by another program while this one was stopped
//   FAULT_NO_TMPFILE=1        open with O_TMPFILE fails (EOPNOTSUPP), as on a file system that
//                             has no unnamed files; for every file, FAULT_FILE set or not
// Built without the sanitizers: under them, the cases set ASAN_OPTIONS=verify_asan_link_order=0,
// since the sanitizer's runtime then comes after this library in the load order.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

template <typename F>
F next_symbol(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const char* setting(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

// Whether |fd| is open on the chosen file; its path goes to |path| when asked for.
bool is_chosen(int fd, char* path = nullptr, size_t path_size = 0) {
  const char* name = setting("FAULT_FILE");
  if (!name || fd < 0) return false;
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* slash = strrchr(target, '/');
  if (strcmp(slash ? slash + 1 : target, name) != 0) return false;
  if (path) snprintf(path, path_size, "%s", target);
  return true;
}

std::atomic<long> reads_of_chosen{0};
std::atomic<bool> truncated{false};

// Whether this read of |count| bytes of |fd| at |offset| (-1: the descriptor's own) is to fail.
bool read_fails(int fd, size_t count, off_t offset) {
  const char* nth = setting("FAULT_READ_EIO");
  const char* at = setting("FAULT_READ_EIO_AT");
  if ((!nth && !at) || !is_chosen(fd)) return false;
  if (offset < 0) {
    const int saved = errno;
    offset = lseek(fd, 0, SEEK_CUR);
    errno = saved;
  }
  if (at && count > 0 && offset <= atoll(at) && atoll(at) - offset < static_cast<long long>(count)) return true;
  return nth && ++reads_of_chosen >= atol(nth);
}

// After a read of |fd| that did not fail: the first one of the chosen file truncates it.
void after_read(int fd) {
  const char* size = setting("FAULT_TRUNCATE_AT_READ");
  char path[4096];
  if (!size || truncated.load() || !is_chosen(fd, path, sizeof path) || truncated.exchange(true)) return;
  if (truncate(path, atol(size)) != 0) abort();  // the case would test nothing
}

// Whether an open with |flags| passes a mode.
bool takes_mode(int flags) {
#ifdef O_TMPFILE
  if ((flags & O_TMPFILE) == O_TMPFILE) return true;
#endif
  return (flags & O_CREAT) != 0;
}

bool refuse_tmpfile(int flags) {
#ifdef O_TMPFILE
  if ((flags & O_TMPFILE) == O_TMPFILE && setting("FAULT_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return true;
  }
#endif
  (void)flags;
  return false;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t count) {
  static const auto real = next_symbol<ssize_t (*)(int, void*, size_t)>("read");
  if (read_fails(fd, count, -1)) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = real(fd, buf, count);
  after_read(fd);
  return n;
}

ssize_t __read_chk(int fd, void* buf, size_t count, size_t) { return read(fd, buf, count); }

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  static const auto real = next_symbol<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (read_fails(fd, count, offset)) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = real(fd, buf, count, offset);
  after_read(fd);
  return n;
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
  static const auto real = next_symbol<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  if (read_fails(fd, count, offset)) {
    errno = EIO;
    return -1;
  }
  const ssize_t n = real(fd, buf, count, offset);
  after_read(fd);
  return n;
}

ssize_t __pread_chk(int fd, void* buf, size_t count, off_t offset, size_t) { return pread(fd, buf, count, offset); }

int open(const char* path, int flags, ...) {
  static const auto real = next_symbol<int (*)(const char*, int, ...)>("open");
  unsigned mode = 0;
  if (takes_mode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, unsigned);
    va_end(args);
  }
  return refuse_tmpfile(flags) ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto real = next_symbol<int (*)(const char*, int, ...)>("open64");
  unsigned mode = 0;
  if (takes_mode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, unsigned);
    va_end(args);
  }
  return refuse_tmpfile(flags) ? -1 : real(path, flags, mode);
}

}  // extern "C"

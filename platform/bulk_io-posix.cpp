// The host services of bulk_io.h on Linux and other POSIX hosts: windows mapped under a read
// lease, and sync_file_range for the early write-back, both on Linux alone.
#include "platform/bulk_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

bool host_map_allowed = true;

#if defined(__linux__) && defined(F_SETLEASE) && defined(F_GETLEASE)

namespace {

// Set by the SIGIO handler when a lease break begins. A global, as the one way a signal handler
// can hand anything over; a process maps one file at a time.
volatile sig_atomic_t break_announced = 0;

void on_lease_break(int) { break_announced = 1; }

}  // namespace

bool host_map_begin(int fd) {
  struct stat st;
  if (!host_map_allowed || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A lease break is announced by SIGIO, whose default action would end the program: it only
  // sets a flag, for host_map_break_announced, and interrupts no call. The lease itself is
  // looked at before every window.
  struct sigaction action = {};
  action.sa_handler = on_lease_break;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGIO, &action, nullptr);
  break_announced = 0;
  return fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

bool host_map_break_announced() { return break_announced != 0; }

bool host_map_window(int fd, int64_t offset, size_t span, FileWindow& window) {
  window = FileWindow{};
  // Once a writer waits, the lease reads as the one it is being broken to.
  if (offset < 0 || fcntl(fd, F_GETLEASE) != F_RDLCK) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  window.offset = offset;
  const int64_t start = offset - offset % static_cast<int64_t>(kMapAlign);
  const int64_t end = start + static_cast<int64_t>(span) < st.st_size ? start + static_cast<int64_t>(span) : st.st_size;
  if (offset >= end) return true;

  // An address on a kMapAlign boundary for the file's bytes from |start|, and a page of zeros
  // after them for the slack, so that no load past the window's data reaches an unmapped page:
  // a reservation that large, which the file's pages then replace in part.
  const size_t file_part = round_up(static_cast<size_t>(end - start), page_size());
  static_assert(kWindowSlack <= 4096);
  const size_t region_size = file_part + page_size() + kMapAlign;
  void* region = mmap(nullptr, region_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return false;
  char* at = static_cast<char*>(region) + (kMapAlign - reinterpret_cast<uintptr_t>(region) % kMapAlign) % kMapAlign;
  if (mmap(at, file_part, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(start)) == MAP_FAILED) {
    munmap(region, region_size);
    return false;
  }
  // Read ahead of the scan and dropped behind it.
  madvise(at, file_part, MADV_SEQUENTIAL);
  window.region = region;
  window.region_size = region_size;
  window.data = at + (offset - start);
  window.size = static_cast<size_t>(end - offset);
  return true;
}

void host_map_end(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

#else

bool host_map_begin(int) { return false; }

bool host_map_break_announced() { return false; }

bool host_map_window(int, int64_t, size_t, FileWindow& window) {
  window = FileWindow{};
  return false;
}

void host_map_end(int) {}

#endif

void host_unmap_window(FileWindow& window) {
  if (window.region) munmap(window.region, window.region_size);
  window = FileWindow{};
}

void host_start_write_back(int fd, int64_t offset, int64_t size) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)size;
#endif
}

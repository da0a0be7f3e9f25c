// The host services of bulk_io.h on Linux and other POSIX hosts: windows mapped under a read
// lease, and sync_file_range for the early write-back, both on Linux alone.
#include "platform/bulk_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

bool host_map_allowed = true;

#if defined(__linux__) && defined(F_SETLEASE) && defined(F_GETLEASE)

bool host_map_begin(int fd) {
  struct stat st;
  if (!host_map_allowed || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A lease break is announced by SIGIO, whose default action would end the program; the
  // lease is looked at before every window instead.
  signal(SIGIO, SIG_IGN);
  return fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

bool host_map_window(int fd, int64_t offset, size_t size, FileWindow& window) {
  window = FileWindow{};
  // Once a writer waits, the lease reads as the one it is being broken to.
  if (offset < 0 || fcntl(fd, F_GETLEASE) != F_RDLCK) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  window.offset = offset;
  if (offset >= st.st_size) return true;
  if (static_cast<uint64_t>(st.st_size - offset) < size) size = static_cast<size_t>(st.st_size - offset);

  // The file's pages from the one that holds |offset|, and a page of zeros after them for the
  // slack: no load past the window's data can reach an unmapped page.
  const size_t lead = static_cast<size_t>(offset) % page_size();
  const size_t file_part = round_up(lead + size, page_size());
  static_assert(kWindowSlack <= 4096);
  const size_t region_size = file_part + page_size();
  void* region = mmap(nullptr, region_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return false;
  void* file = mmap(region, file_part, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, offset - static_cast<off_t>(lead));
  if (file == MAP_FAILED) {
    munmap(region, region_size);
    return false;
  }
  // Read ahead of the scan and dropped behind it.
  madvise(region, file_part, MADV_SEQUENTIAL);
  window.region = region;
  window.region_size = region_size;
  window.data = static_cast<const char*>(region) + lead;
  window.size = size;
  return true;
}

void host_map_end(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

#else

bool host_map_begin(int) { return false; }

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

// The host services of bulk_io.h on Linux and other POSIX hosts: windows mapped under a read
// lease, with a SIGBUS handler that turns a page that cannot be read into zeros and a mark, and
// sync_file_range for the early write-back, both on Linux alone.
#include "platform/bulk_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

bool host_map_allowed = true;
bool host_map_without_lease = false;

#if defined(__linux__) && defined(F_SETLEASE) && defined(F_GETLEASE)

namespace {

// The windows mapped now, for the SIGBUS handler, which has no other way to reach them: state
// kept outside a run's context, as a signal handler's table must be. A slot is taken by a
// compare and swap and its bounds are atomics, so the handler reads them on any thread without
// a lock.
struct WindowSlot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};  // the window's mapped file pages, [begin, end); 0 while free
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};  // a page of it could not be read
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Windows mapped at once, by all threads; a reader that finds no free slot reads instead.
constexpr int kWindowSlots = 16;
WindowSlot window_slots[kWindowSlots];
std::atomic<uintptr_t> fault_page_size{4096};

// The handler is installed while any window is mapped; the action before it is kept for
// faults elsewhere and put back when the last window is unmapped.
std::mutex handler_mutex;
int windows_mapped = 0;
struct sigaction previous_bus_action;

// A SIGBUS in a window's pages (the file shrank, or the page's read failed): the pages from the
// faulting one to the window's end are replaced by anonymous zero pages, so that the access
// goes on, and the window is marked for its reader to find. A SIGBUS elsewhere, or one sent by
// a process, gets the action it had before the handler. mmap is a plain system call on Linux,
// safe here as the other calls are.
void on_bus_error(int sig, siginfo_t* info, void*) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code > 0) {  // raised by the kernel for an access, not sent
    for (WindowSlot& slot : window_slots) {
      const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      const uintptr_t end = slot.end.load(std::memory_order_acquire);
      if (begin == 0 || address < begin || address >= end) continue;
      const uintptr_t page = address - address % fault_page_size.load(std::memory_order_relaxed);
      if (mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) == MAP_FAILED)
        break;
      slot.faulted.store(true, std::memory_order_release);
      return;
    }
  }
  // The fault, raised again when the handler returns, or the signal sent, takes the action of
  // before.
  sigaction(sig, &previous_bus_action, nullptr);
  if (info->si_code <= 0) raise(sig);
}

// Records the window's file pages [begin, end) for the handler, installing it with the first
// window. Returns the slot, or -1 when every slot is taken.
int watch_window(uintptr_t begin, uintptr_t end) {
  for (int i = 0; i < kWindowSlots; ++i) {
    WindowSlot& slot = window_slots[i];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true)) continue;
    {
      std::lock_guard<std::mutex> lock(handler_mutex);
      if (windows_mapped++ == 0) {
        fault_page_size.store(page_size(), std::memory_order_relaxed);
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous_bus_action);
      }
    }
    slot.faulted.store(false, std::memory_order_relaxed);
    slot.end.store(end, std::memory_order_release);
    slot.begin.store(begin, std::memory_order_release);
    return i;
  }
  return -1;
}

// Forgets the window of |slot| (before its pages are unmapped) and removes the handler with the
// last window. Returns whether a page of it faulted.
bool unwatch_window(int slot_index) {
  WindowSlot& slot = window_slots[slot_index];
  slot.begin.store(0, std::memory_order_release);
  slot.end.store(0, std::memory_order_release);
  const bool faulted = slot.faulted.load(std::memory_order_acquire);
  {
    std::lock_guard<std::mutex> lock(handler_mutex);
    if (--windows_mapped == 0) sigaction(SIGBUS, &previous_bus_action, nullptr);
  }
  slot.taken.store(false, std::memory_order_release);
  return faulted;
}

// Set by the SIGIO handler when a lease break begins. A global, as the one way a signal handler
// can hand anything over; a process maps one file at a time.
volatile sig_atomic_t break_announced = 0;

void on_lease_break(int) { break_announced = 1; }

}  // namespace

bool host_map_begin(int fd) {
  struct stat st;
  if (!host_map_allowed || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (host_map_without_lease) return true;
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
  if (offset < 0 || (!host_map_without_lease && fcntl(fd, F_GETLEASE) != F_RDLCK)) return false;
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
  const int slot = watch_window(reinterpret_cast<uintptr_t>(at), reinterpret_cast<uintptr_t>(at) + file_part);
  if (slot < 0) {
    munmap(region, region_size);
    return false;
  }
  // Read ahead of the scan and dropped behind it.
  madvise(at, file_part, MADV_SEQUENTIAL);
  window.region = region;
  window.region_size = region_size;
  window.slot = slot;
  window.data = at + (offset - start);
  window.size = static_cast<size_t>(end - offset);
  return true;
}

bool host_window_faulted(const FileWindow& window) {
  return window.slot >= 0 && window_slots[window.slot].faulted.load(std::memory_order_acquire);
}

bool host_unmap_window(FileWindow& window) {
  const bool faulted = window.slot >= 0 && unwatch_window(window.slot);
  if (window.region) munmap(window.region, window.region_size);
  window = FileWindow{};
  return !faulted;
}

void host_map_end(int fd) {
  if (!host_map_without_lease) fcntl(fd, F_SETLEASE, F_UNLCK);
}

#else

bool host_map_begin(int) { return false; }

bool host_map_break_announced() { return false; }

bool host_map_window(int, int64_t, size_t, FileWindow& window) {
  window = FileWindow{};
  return false;
}

bool host_window_faulted(const FileWindow&) { return false; }

bool host_unmap_window(FileWindow& window) {
  window = FileWindow{};
  return true;
}

void host_map_end(int) {}

#endif

void host_start_write_back(int fd, int64_t offset, int64_t size) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)size;
#endif
}

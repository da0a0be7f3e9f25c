// Host services for passing once through large files: a file read through windows mapped from
// the page cache instead of copies, and the write-back of a file started while it is written.
#pragma once

#include <cstddef>
#include <cstdint>

/// A part of a file mapped read-only into memory.
struct FileWindow {
  const char* data = nullptr;  // the file's bytes from |offset| on, then at least kWindowSlack
                               // readable bytes that belong to no file
  size_t size = 0;             // bytes of the file in the window
  int64_t offset = 0;          // the file position of data[0]
  void* region = nullptr;      // the whole mapping, for the host
  size_t region_size = 0;      // its length
  int slot = -1;               // the host's record of the window for its fault handler
};

/// Bytes after a window's data that may be loaded (never used): room for a vector compare that
/// reads past the last byte it needs.
inline constexpr size_t kWindowSlack = 64;

/// Whether the host maps files at all. Set only by tests, to check the reads that stand in for
/// mapping on any host.
extern bool host_map_allowed;

/// Whether host_map_begin may map a file without its read lease. Set only by tests, so that a
/// test can shrink a mapped file as a program that waited past the lease break time would.
extern bool host_map_without_lease;

/// Prepares the regular file open for reading as |fd| to be read through windows. A mapped file
/// should not shrink while it is read, so the host holds a read lease on it: another process
/// that opens it for writing or truncates it waits until the reader sees that at its next
/// window and ends the mapping (or for the kernel's lease break time, 45 seconds by default, at
/// most). SIGIO, which announces that wait, is ignored from the first call on. A page of a
/// window that cannot be read all the same (the file shrank after that wait, an I/O error, the
/// lower file of an overlay truncated) does not end the program: it and the rest of the window
/// read as zeros, and host_window_faulted tells. Returns false where the host cannot give the
/// lease: not a regular file, not Linux, the file open for writing somewhere, a file system
/// without leases, a file of another owner without the privilege to lease it.
bool host_map_begin(int fd);

/// Whether another process has begun to wait to write the file since host_map_begin: a reader
/// held up outside its window (by a blocked write, say) for longer than the host lets a writer
/// wait may find the file shrunk, and so gives its window up before it touches it again.
bool host_map_break_announced();

/// Windows begin and end at multiples of this many bytes of the file, and at addresses that
/// agree with those positions to that multiple, so that the page cache's large pages (as reads
/// from the disk leave a file) are each mapped by one page fault, some of them whole as one
/// entry of the page table.
inline constexpr size_t kMapAlign = 2 * 1024 * 1024;

/// Maps the bytes of the file (after host_map_begin) from |offset| on into the empty |window|:
/// those of the |span| bytes (a multiple of kMapAlign) that begin at the multiple of kMapAlign
/// at or before |offset|, and none past the file's present end. While any window is mapped, a
/// handler of SIGBUS, the signal of a page that cannot be read, is installed for the whole
/// process (on any thread); a SIGBUS elsewhere takes the action it had before. Returns false,
/// with nothing mapped, once another process waits to write the file or when the host refuses
/// the mapping: the caller then takes what it needs from the window it holds, unmaps it and
/// calls host_map_end. True with an empty window at the end of the file.
bool host_map_window(int fd, int64_t offset, size_t span, FileWindow& window);

/// Whether a page of the window could not be read since it was mapped: its bytes, and those of
/// the window after it, then read as zeros.
bool host_window_faulted(const FileWindow& window);

/// Unmaps the window, if it holds anything. Returns false when a page of it could not be read
/// (host_window_faulted).
bool host_unmap_window(FileWindow& window);

/// Releases the lease of host_map_begin, if it is still held: others may write the file again.
void host_map_end(int fd);

/// Starts the write-back to the disk of the bytes of |fd| in [offset, offset + size), without
/// waiting for it (Linux: sync_file_range), so that a later sync waits only for what was written
/// since. Nothing happens on other hosts, where that sync writes everything. Errors are left
/// to the sync to report.
void host_start_write_back(int fd, int64_t offset, int64_t size);

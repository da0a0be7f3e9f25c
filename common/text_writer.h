// Buffered output streams: index files in DOS text form ('\n' stored as CR LF), and the
// lookup's output to standard output or to a temporary file (bytes as given).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct TextWriter {
  int fd = -1;                  // the open file, -1 when closed
  bool crlf = false;            // store every '\n' as CR LF
  bool owns_fd = true;          // close the descriptor on writer_close
  std::unique_ptr<char[]> buf;  // pending bytes
  size_t capacity = 0;          // bytes buf holds
  size_t used = 0;              // bytes pending in buf
  bool failed = false;          // a write failed; later writes are dropped
  int64_t written = 0;          // bytes written to fd
  int64_t write_back_step = 0;  // start the write-back of each this many bytes written; 0: never
  int64_t written_back = 0;     // bytes whose write-back has been started
};

/// Creates a new file exclusively (mode 0600) for bytes as given. Returns false when it exists
/// or cannot be created, with errno as host_create_exclusive leaves it.
bool writer_create_new(TextWriter& writer, const std::string& path);

/// Attaches the writer to an already open descriptor (standard output), bytes as given.
void writer_attach(TextWriter& writer, int fd);

/// Attaches the writer to an index file already open as |fd|, in DOS text form; closing the
/// writer flushes it and leaves the descriptor to its owner.
void writer_attach_text(TextWriter& writer, int fd);

/// Has the host start writing the file's data back to the disk after every |step| bytes (a
/// multiple of the page size) written, while the writing goes on, so that a sync at the end
/// waits only for the rest.
void writer_write_back_early(TextWriter& writer, int64_t step);

/// Has the writer write |size| bytes at a time (64 KiB unless set, never less) from now on.
/// Larger writes of a large file cost the file system less time per byte.
void writer_use_blocks_of(TextWriter& writer, size_t size);

/// Appends bytes; they reach the file when the buffer fills or on flush and close.
void writer_put(TextWriter& writer, std::string_view bytes);

/// Appends bytes already in the file's form (an index file's line ends as CR LF), unchanged.
void writer_put_stored(TextWriter& writer, std::string_view bytes);

/// Room for |size| bytes (at most 64 KiB) after the pending ones, for a caller that formats a
/// line in place; the pending bytes are written out first when there is not room enough. The
/// room stays valid until the next call on the writer.
char* writer_line_room(TextWriter& writer, size_t size);

/// Keeps the first |size| bytes of the room that writer_line_room gave, which hold no '\n' and
/// leave two bytes of it free, and appends a line end: the same bytes as writer_put of them and
/// "\n".
void writer_end_line(TextWriter& writer, size_t size);

/// Writes the pending bytes. Returns false when this or any earlier write failed.
bool writer_flush(TextWriter& writer);

/// Flushes and closes. Returns false when any write or the close failed.
bool writer_close(TextWriter& writer);

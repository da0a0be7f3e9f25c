// Output in large blocks; the CR LF translation of index files happens while bytes are buffered.
#include "common/text_writer.h"

#include <cstring>

#include "platform/bulk_io.h"
#include "platform/platform.h"

namespace {

// A caller of writer_line_room may ask for up to this much, so a smaller value would break that
// promise.
constexpr size_t kBufferSize = 64 * 1024;

// An existing buffer is kept, even an enlarged one, but its pending bytes are dropped and the
// write-back step returns to 0. Flush before attaching again, and set the step afterwards.
void setup(TextWriter& w, int fd, bool crlf, bool owns) {
  w.fd = fd;
  w.crlf = crlf;
  w.owns_fd = owns;
  if (!w.buf) {
    w.buf.reset(new char[kBufferSize]);
    w.capacity = kBufferSize;
  }
  w.used = 0;
  w.failed = false;
  w.written = w.write_back_step = w.written_back = 0;
}

// Empties the buffer even when the write fails, so callers can always go on filling it; the
// failure stays recorded until the next setup.
void drain(TextWriter& w) {
  if (w.used > 0 && !w.failed) {
    if (host_write_all(w.fd, w.buf.get(), w.used))
      w.written += static_cast<int64_t>(w.used);
    else
      w.failed = true;
  }
  w.used = 0;
  // Whole steps only: a page written back while it is still being filled would be written twice.
  while (w.write_back_step > 0 && w.written - w.written_back >= w.write_back_step) {
    // With a step of 1 MiB and 2.5 MiB written, two steps are started and the last half waits for
    // a later drain.
    host_start_write_back(w.fd, w.written_back, w.write_back_step);
    w.written_back += w.write_back_step;
  }
}

void put_raw(TextWriter& w, const char* data, size_t size) {
  if (size <= w.capacity - w.used) {  // the usual case: it fits
    memcpy(w.buf.get() + w.used, data, size);
    w.used += size;
    return;
  }
  // Fills the buffer to the brim before draining: with 6 bytes free, 10 bytes go in as 6, a full
  // block is written, then 4 follow.
  while (size > 0) {
    if (w.used == w.capacity) drain(w);
    size_t n = w.capacity - w.used < size ? w.capacity - w.used : size;
    memcpy(w.buf.get() + w.used, data, n);
    w.used += n;
    data += n;
    size -= n;
  }
}

}  // namespace

bool writer_create_new(TextWriter& writer, const std::string& path) {
  int fd = host_create_exclusive(path);
  if (fd < 0) return false;
  setup(writer, fd, false, true);
  return true;
}

void writer_attach(TextWriter& writer, int fd) { setup(writer, fd, false, false); }

void writer_attach_text(TextWriter& writer, int fd) { setup(writer, fd, true, false); }

void writer_write_back_early(TextWriter& writer, int64_t step) { writer.write_back_step = step; }

void writer_use_blocks_of(TextWriter& w, size_t size) {
  if (size <= w.capacity) return;
  // Pending bytes must go out before their buffer is replaced.
  drain(w);
  w.buf.reset(new char[size]);
  w.capacity = size;
}

void writer_put(TextWriter& w, std::string_view bytes) {
  // An empty view may have no data pointer at all, which memcpy must never be given.
  if (bytes.empty()) return;
  if (!w.crlf) {
    put_raw(w, bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    // A CR already in front of the newline is kept, so "a\r\n" is stored as "a\r\r\n".
    size_t nl = bytes.find('\n');
    size_t n = nl == std::string_view::npos ? bytes.size() : nl;
    put_raw(w, bytes.data(), n);
    if (nl == std::string_view::npos) break;
    put_raw(w, "\r\n", 2);
    bytes.remove_prefix(n + 1);
  }
}

void writer_put_stored(TextWriter& w, std::string_view bytes) {
  if (!bytes.empty()) put_raw(w, bytes.data(), bytes.size());
}

char* writer_line_room(TextWriter& w, size_t size) {
  if (size > w.capacity - w.used) drain(w);
  return w.buf.get() + w.used;
}

void writer_end_line(TextWriter& w, size_t size) {
  // Nothing checks the capacity here; the caller's room must include the line end.
  char* end = w.buf.get() + w.used + size;
  if (w.crlf) *end++ = '\r';
  *end++ = '\n';
  w.used = static_cast<size_t>(end - w.buf.get());
}

bool writer_flush(TextWriter& w) {
  drain(w);
  return !w.failed;
}

bool writer_close(TextWriter& w) {
  bool ok = writer_flush(w);
  if (w.fd >= 0 && w.owns_fd && !host_close(w.fd)) ok = false;
  // A second close then finds no descriptor to close.
  w.fd = -1;
  return ok;
}

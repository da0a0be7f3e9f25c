// Buffered output streams: index files in DOS text form ('\n' stored as CR LF), and the
// lookup's output to standard output or to a temporary file (bytes as given).
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct TextWriter {
  int fd = -1;                  // the open file, -1 when closed
  bool crlf = false;            // store every '\n' as CR LF
  bool owns_fd = true;          // close the descriptor on writer_close
  std::unique_ptr<char[]> buf;  // pending bytes
  size_t used = 0;              // bytes pending in buf
  bool failed = false;          // a write failed; later writes are dropped
};

/// Opens an index file for writing in DOS text form, creating or emptying it. Returns false
/// when it cannot be opened.
bool writer_open_text(TextWriter& writer, const std::string& path);

/// Creates a new file exclusively (mode 0600) for bytes as given. Returns false when it exists
/// or cannot be created.
bool writer_create_new(TextWriter& writer, const std::string& path);

/// Attaches the writer to an already open descriptor (standard output), bytes as given.
void writer_attach(TextWriter& writer, int fd);

/// Appends bytes; they reach the file when the buffer fills or on flush and close.
void writer_put(TextWriter& writer, std::string_view bytes);

/// Appends |text|, which holds no '\n', and a line end: the same bytes as writer_put of |text|
/// and "\n", without looking for line ends in |text|.
void writer_put_line(TextWriter& writer, std::string_view text);

/// Writes the pending bytes. Returns false when this or any earlier write failed.
bool writer_flush(TextWriter& writer);

/// Flushes and closes. Returns false when any write or the close failed.
bool writer_close(TextWriter& writer);

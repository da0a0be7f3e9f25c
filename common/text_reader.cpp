// Piece reading over large blocks. A block is read with one call into the reader's buffer and
// searched once for a 0x1A; line ends are then found with an inline vector compare and memchr,
// never byte by byte. Every read names its position (pread): a buffer of 256 KiB reused for the
// whole file stays in the processor's cache, and costs the same whether the page cache holds
// the file in large pages (as a read from the disk leaves it) or in small ones (as a copy just
// written leaves it), where a mapping of the file pays for each small page it maps and unmaps.
#include "common/text_reader.h"

#include <cstring>

#include "common/text.h"
#include "platform/platform.h"

namespace {

// Large enough that one piece and its lookahead byte always fit after compaction. Against the
// 1 MiB or 128 KiB tried, the block that stays in the second-level cache reads fastest.
constexpr size_t kBlockSize = 256 * 1024;
static_assert(kBlockSize > 2 * (kPieceMax + 2));

// The first read after an open or a seek: enough for a page or the header of an index file,
// so that a lookup which needs no more neither copies nor touches a whole block.
constexpr size_t kFirstRead = 16 * 1024;
static_assert(kFirstRead > kPieceMax + 1);
static_assert(kReaderSlack >= 16);  // what find_line_end loads past its bytes

// Searches the bytes of the block not yet searched for a 0x1A and cuts the block there.
// Returns false at a 0x1A.
bool search_block(TextReader& r) {
  int64_t from = r.clear_to - r.base;  // never before pos: what was delivered holds none
  if (from < static_cast<int64_t>(r.pos)) from = static_cast<int64_t>(r.pos);
  if (from >= static_cast<int64_t>(r.len)) return !r.at_end;
  const char* fresh = r.block + from;
  const char* z = static_cast<const char*>(memchr(fresh, 0x1A, r.len - static_cast<size_t>(from)));
  if (z) {
    r.len = static_cast<size_t>(z - r.block);
    r.source_done = r.at_end = true;
  }
  r.clear_to = r.base + static_cast<int64_t>(r.len);
  return z == nullptr;
}

// Takes |n| more bytes of the block in and, when |search|, cuts the block at a 0x1A. Returns
// false at a 0x1A.
bool take_in(TextReader& r, size_t n, bool search) {
  r.len += n;
  return !search || search_block(r);
}

// Makes at least |want| bytes available from pos on, unless the file ends first; when
// |search|, cut at a 0x1A.
void ensure_available(TextReader& r, size_t want, bool search) {
  if (r.len - r.pos >= want || r.source_done) return;
  if (r.pos > 0) {
    size_t keep = r.len - r.pos;
    memmove(r.block, r.block + r.pos, keep);
    r.base += static_cast<int64_t>(r.pos);
    r.pos = 0;
    r.len = keep;
  }
  while (r.len < want && !r.source_done) {
    size_t room = kBlockSize - r.len;
    if (r.len == 0 && room > kFirstRead) room = kFirstRead;
    long n = host_read_at(r.fd, r.block + r.len, room, r.base + static_cast<int64_t>(r.len));
    if (n <= 0) {
      r.source_done = true;
      if (n < 0) r.failed = true;  // ends the bytes as the end of the file would, but is told
      break;
    }
    // A 0x1A ends the file: the block is cut there and nothing after it is read.
    if (!take_in(r, static_cast<size_t>(n), search)) break;
  }
}

void reset_block(TextReader& r, int64_t base) {
  r.pos = r.len = 0;
  r.base = base;
  r.clear_to = base;
  r.source_done = false;
  r.at_end = false;
  r.failed = false;
}

}  // namespace

void reader_attach(TextReader& reader, int fd) {
  reader.fd = fd;
  reader.owns_fd = false;
  if (!reader.buf) reader.buf.reset(new char[kBlockSize + kReaderSlack]);
  reader.block = reader.buf.get();
  reset_block(reader, 0);
}

bool reader_open(TextReader& reader, const std::string& path) {
  int fd = host_open_read(path);
  if (fd < 0) return false;
  reader_attach(reader, fd);
  reader.owns_fd = true;
  return true;
}

namespace {

// The piece p[0, n) with its last byte made the delivered '\n', in place in the buffer.
std::string_view with_newline_at_end(char* p, size_t n) {
  p[n - 1] = '\n';
  return {p, n};
}

}  // namespace

std::string_view reader_next(TextReader& r, size_t max) {
  if (r.fd < 0) return {};
  // One byte beyond the piece tells whether a CR at its end begins a CR LF pair.
  if (r.len - r.pos <= max) ensure_available(r, max + 1, true);
  search_block(r);  // bytes taken in for reader_unsearched_lines
  size_t avail = r.len - r.pos;
  if (avail == 0) return {};
  char* p = r.block + r.pos;
  size_t n = avail < max ? avail : max;

  size_t lim = find_line_end(p, n);
  if (lim < n) {
    r.pos += lim + 1;
    // The CR of the pair becomes the delivered '\n'. Seeks drop the block, so the changed
    // byte is never delivered again.
    if (lim > 0 && p[lim - 1] == '\r') return with_newline_at_end(p, lim);
    return {p, lim + 1};
  }
  if (p[n - 1] == '\r' && n < avail && p[n] == '\n') {
    r.pos += n + 1;
    return with_newline_at_end(p, n);
  }
  r.pos += n;
  return {p, n};
}

namespace {

// reader_lines, its bytes searched for a 0x1A when |search|.
RawLines lines_from(TextReader& r, bool search) {
  if (r.fd < 0) return {};
  if (search) search_block(r);
  char* p = r.block + r.pos;
  const char* last = find_last_byte(p, '\n', r.len - r.pos);
  if (!last) {
    ensure_available(r, kBlockSize, search);
    if (search) search_block(r);
    p = r.block + r.pos;
    last = find_last_byte(p, '\n', r.len - r.pos);
    if (!last) return {};
  }
  size_t size = static_cast<size_t>(last - p) + 1;
  r.pos += size;
  if (!search && r.clear_to < reader_tell(r)) r.clear_to = reader_tell(r);  // the caller's to search
  return {p, size};
}

}  // namespace

RawLines reader_lines(TextReader& r) { return lines_from(r, true); }

RawLines reader_unsearched_lines(TextReader& r) { return lines_from(r, false); }

void reader_end_at(TextReader& r, const char* line, const char* mark) {
  r.pos = static_cast<size_t>(line - r.block);
  r.len = static_cast<size_t>(mark - r.block);
  r.clear_to = r.base + static_cast<int64_t>(r.len);
  r.source_done = r.at_end = true;
}

int64_t reader_tell(const TextReader& r) { return r.base + static_cast<int64_t>(r.pos); }

bool reader_seek(TextReader& r, int64_t offset) {
  // A position past a Ctrl-Z delivers what follows it: whether a 0x1A stands before the
  // position is known only by reading the file from its start, which a lookup never does.
  // No builder writes such a position. A position past the file's end (or past any file's
  // largest size) reads as the end.
  if (offset < 0) return false;
  reset_block(r, offset);
  r.block = r.buf.get();
  return true;
}

void reader_rewind(TextReader& r) { reader_seek(r, 0); }

bool reader_failed(const TextReader& r) { return r.failed; }

void reader_close(TextReader& r) {
  if (r.fd >= 0 && r.owns_fd) host_close(r.fd);
  r.fd = -1;
  r.owns_fd = false;
}

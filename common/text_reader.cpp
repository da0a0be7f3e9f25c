// Piece reading over large blocks. A block is read with one call and searched once for a 0x1A;
// line ends are then found with an inline vector compare and memchr, never byte by byte.
#include "common/text_reader.h"

#include <cstring>

#include "common/text.h"
#include "platform/platform.h"

namespace {

// Large enough that one piece and its lookahead byte always fit after compaction.
constexpr size_t kBlockSize = 256 * 1024;
static_assert(kBlockSize > 2 * (kPieceMax + 2));

// The first read after an open or a seek: enough for a page or the header of an index file,
// so that a lookup which needs no more neither copies nor touches a whole block.
constexpr size_t kFirstRead = 16 * 1024;
static_assert(kFirstRead > kPieceMax + 1);
// Bytes after the block that the line-end search may load, never deliver.
constexpr size_t kScanSlack = 16;

// Makes at least |want| bytes available from pos on, unless the file ends first.
void ensure_available(TextReader& r, size_t want) {
  if (r.len - r.pos >= want || r.source_done) return;
  if (r.pos > 0) {
    size_t keep = r.len - r.pos;
    memmove(r.buf.get(), r.buf.get() + r.pos, keep);
    r.base += static_cast<int64_t>(r.pos);
    r.pos = 0;
    r.len = keep;
  }
  while (r.len < want && !r.source_done) {
    size_t room = kBlockSize - r.len;
    if (r.len == 0 && room > kFirstRead) room = kFirstRead;
    long n = host_read(r.fd, r.buf.get() + r.len, room);
    if (n <= 0) {
      r.source_done = true;  // a read error is taken as the end of the file
      break;
    }
    // A 0x1A ends the file: the block is cut there and nothing after it is read.
    char* fresh = r.buf.get() + r.len;
    if (const char* z = static_cast<const char*>(memchr(fresh, 0x1A, static_cast<size_t>(n)))) {
      r.len += static_cast<size_t>(z - fresh);
      r.source_done = r.at_end = true;
      break;
    }
    r.len += static_cast<size_t>(n);
  }
}

void reset_block(TextReader& r, int64_t base) {
  r.pos = r.len = 0;
  r.base = base;
  r.source_done = false;
  r.at_end = false;
}

}  // namespace

bool reader_open(TextReader& reader, const std::string& path) {
  int fd = host_open_read(path);
  if (fd < 0) return false;
  reader.fd = fd;
  if (!reader.buf) reader.buf.reset(new char[kBlockSize + kScanSlack]);
  reset_block(reader, 0);
  return true;
}

std::string_view reader_next(TextReader& r, size_t max) {
  if (r.fd < 0) return {};
  // One byte beyond the piece tells whether a CR at its end begins a CR LF pair.
  if (r.len - r.pos <= max) ensure_available(r, max + 1);
  size_t avail = r.len - r.pos;
  if (avail == 0) return {};
  char* p = r.buf.get() + r.pos;
  size_t n = avail < max ? avail : max;

  size_t lim = find_line_end(p, n);
  if (lim < n) {
    r.pos += lim + 1;
    if (lim > 0 && p[lim - 1] == '\r') {
      // The CR of the pair becomes the delivered '\n'. Seeks drop the block, so the changed
      // byte is never delivered again.
      p[lim - 1] = '\n';
      return {p, lim};
    }
    return {p, lim + 1};
  }
  if (p[n - 1] == '\r' && n < avail && p[n] == '\n') {
    p[n - 1] = '\n';
    r.pos += n + 1;
    return {p, n};
  }
  r.pos += n;
  return {p, n};
}

RawLines reader_lines(TextReader& r) {
  if (r.fd < 0) return {};
  char* p = r.buf.get() + r.pos;
  const char* last = find_last_byte(p, '\n', r.len - r.pos);
  if (!last) {
    ensure_available(r, kBlockSize);
    p = r.buf.get() + r.pos;
    last = find_last_byte(p, '\n', r.len - r.pos);
    if (!last) return {};
  }
  size_t size = static_cast<size_t>(last - p) + 1;
  r.pos += size;
  return {p, size};
}

int64_t reader_tell(const TextReader& r) { return r.base + static_cast<int64_t>(r.pos); }

bool reader_seek(TextReader& r, int64_t offset) {
  // A position past a Ctrl-Z delivers what follows it: whether a 0x1A stands before the
  // position is known only by reading the file from its start, which a lookup never does.
  // No builder writes such a position.
  if (offset < 0) return false;
  reset_block(r, offset);
  // A position the host cannot reach lies past every file's end: it reads as the end.
  if (!host_seek(r.fd, offset)) r.source_done = true;
  return true;
}

void reader_rewind(TextReader& r) { reader_seek(r, 0); }

void reader_close(TextReader& r) {
  if (r.fd >= 0) host_close(r.fd);
  r.fd = -1;
}

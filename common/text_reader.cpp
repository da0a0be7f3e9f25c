// Piece reading over large blocks. A block is read with one call, or taken from a window of the
// mapped file, and searched once for a 0x1A; line ends are then found with an inline vector
// compare and memchr, never byte by byte.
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
static_assert(kScanSlack <= kWindowSlack);

// The part of a file mapped at a time by a sequential reader: a few system calls per window,
// and a resident set that stays small however large the file. The block grows through the
// window a read's worth at a time, so that the scan after the 0x1A search finds the bytes in
// the cache.
constexpr size_t kMapWindow = 4 * 1024 * 1024;
static_assert(kMapWindow % kMapAlign == 0 && kMapWindow - kMapAlign >= 2 * kBlockSize);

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

// Ends the mapping: the bytes not yet delivered, fewer than a block, move to the buffer, and
// the rest of the file is read.
void stop_mapping(TextReader& r) {
  size_t keep = r.len - r.pos;
  if (keep > 0) memcpy(r.buf.get(), r.block + r.pos, keep);
  if (!host_unmap_window(r.window)) {
    r.failed = true;  // the bytes kept may be zeros that stand for lost ones
    keep = 0;
  }
  host_map_end(r.fd);
  r.mapped = false;
  r.block = r.buf.get();
  r.base += static_cast<int64_t>(r.pos);
  r.pos = 0;
  r.len = keep;
  if (r.failed || (!r.source_done && !host_seek(r.fd, r.base + static_cast<int64_t>(r.len)))) r.source_done = true;
}

// Whether a page of the window could not be read: the reader then fails, the bytes not yet
// delivered are dropped and nothing more is read.
bool window_failed(TextReader& r) {
  if (!host_window_faulted(r.window)) return false;
  r.failed = r.source_done = true;
  r.len = r.pos;
  return true;
}

// Maps the next window, from the first byte not yet delivered. Returns false when the file is
// to be read from now on.
bool next_window(TextReader& r) {
  if (window_failed(r)) return true;
  const int64_t from = r.base + static_cast<int64_t>(r.pos);
  FileWindow next;
  if (!host_map_window(r.fd, from, kMapWindow, next)) {
    stop_mapping(r);
    return false;
  }
  // The bytes already searched stay in the block; a file that shrank loses those past its end.
  size_t keep = r.len - r.pos;
  if (keep > next.size) keep = next.size;
  host_unmap_window(r.window);
  r.window = next;
  r.block = next.size > 0 ? const_cast<char*>(next.data) : r.buf.get();
  r.base = from;
  r.pos = 0;
  r.len = keep;
  if (r.clear_to > r.base + static_cast<int64_t>(keep)) r.clear_to = r.base + static_cast<int64_t>(keep);
  return true;
}

// Makes at least |want| bytes (at most a block) available from pos on from the mapped file,
// unless it ends first. Returns false when the file is to be read from now on.
bool take_from_window(TextReader& r, size_t want, bool search) {
  while (r.len - r.pos < want) {
    int64_t end = r.base + static_cast<int64_t>(r.len);  // the first byte not in the block
    if (end >= r.window.offset + static_cast<int64_t>(r.window.size)) {
      if (!next_window(r)) return false;
      if (r.failed) return true;
      end = r.base + static_cast<int64_t>(r.len);
      if (end >= r.window.offset + static_cast<int64_t>(r.window.size)) {
        r.source_done = true;
        return true;
      }
    }
    if (window_failed(r)) return true;
    const size_t left = static_cast<size_t>(r.window.offset + static_cast<int64_t>(r.window.size) - end);
    if (!take_in(r, left < kBlockSize ? left : kBlockSize, search)) return true;
  }
  return true;
}

// Makes at least |want| bytes available from pos on, unless the file ends first; when
// |search|, cut at a 0x1A.
void ensure_available(TextReader& r, size_t want, bool search) {
  if (r.len - r.pos >= want || r.source_done) return;
  if (r.mapped && take_from_window(r, want, search)) return;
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
    long n = host_read(r.fd, r.block + r.len, room);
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

bool reader_open(TextReader& reader, const std::string& path) {
  int fd = host_open_read(path);
  if (fd < 0) return false;
  reader.fd = fd;
  if (!reader.buf) reader.buf.reset(new char[kBlockSize + kScanSlack]);
  reader.block = reader.buf.get();
  reader.mapped = false;
  reset_block(reader, 0);
  return true;
}

bool reader_open_sequential(TextReader& reader, const std::string& path) {
  if (!reader_open(reader, path)) return false;
  reader.mapped = host_map_begin(reader.fd);
  return true;
}

namespace {

// The piece p[0, n) with its last byte made the delivered '\n': in place in the buffer, or in a
// copy there when the block is mapped and so read-only.
std::string_view with_newline_at_end(TextReader& r, char* p, size_t n) {
  if (r.mapped) p = static_cast<char*>(memcpy(r.buf.get(), p, n));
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
    if (lim > 0 && p[lim - 1] == '\r') return with_newline_at_end(r, p, lim);
    return {p, lim + 1};
  }
  if (p[n - 1] == '\r' && n < avail && p[n] == '\n') {
    r.pos += n + 1;
    return with_newline_at_end(r, p, n);
  }
  r.pos += n;
  return {p, n};
}

namespace {

// reader_lines, its bytes searched for a 0x1A when |search|; a mapped reader first takes up to
// |want| bytes in, but none past its window's end while the window has any: so the caller has
// touched the whole window when the next one is mapped, and the resident set at that moment
// (its peak) is the same for every file, whatever the phase of the blocks in the windows.
RawLines lines_from(TextReader& r, bool search, size_t want = 0) {
  if (r.fd < 0) return {};
  if (r.mapped && r.len - r.pos < want) {
    const int64_t window_end = r.window.offset + static_cast<int64_t>(r.window.size);
    const int64_t block_end = r.base + static_cast<int64_t>(r.len);
    const size_t in_window = block_end < window_end ? static_cast<size_t>(window_end - block_end) : 0;
    take_from_window(r, in_window > 0 && in_window < want - (r.len - r.pos) ? r.len - r.pos + in_window : want,
                     search);
  }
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

RawLines reader_unsearched_lines(TextReader& r, size_t want) { return lines_from(r, false, want); }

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
  // No builder writes such a position.
  if (offset < 0) return false;
  reset_block(r, offset);
  // A mapped reader maps the window at the position when it next needs bytes.
  if (r.mapped) host_unmap_window(r.window);
  r.block = r.buf.get();
  // A position the host cannot reach lies past every file's end: it reads as the end.
  if (!host_seek(r.fd, offset)) r.source_done = true;
  return true;
}

void reader_rewind(TextReader& r) { reader_seek(r, 0); }

bool reader_failed(const TextReader& r) { return r.failed || (r.mapped && host_window_faulted(r.window)); }

void reader_yield_to_writer(TextReader& r) {
  // The seek unmaps the window; the next window is refused, since the lease is being broken.
  if (r.mapped && host_map_break_announced()) reader_seek(r, reader_tell(r));
}

void reader_close(TextReader& r) {
  if (r.mapped) {
    if (!host_unmap_window(r.window)) r.failed = true;
    host_map_end(r.fd);
    r.mapped = false;
  }
  if (r.fd >= 0) host_close(r.fd);
  r.fd = -1;
}

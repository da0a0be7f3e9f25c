// Text-mode reading of DOS text files in line pieces, with positions in stored bytes.
//
// CR LF is delivered as '\n' and never split between pieces, a lone LF ends a line, a lone CR
// is an ordinary byte, and 0x1A ends the file. A piece holds at most the given number of bytes,
// its line end included when it fits; a longer line comes back as several pieces. A read
// error ends the delivered bytes as the end of the file does, but is recorded: reader_failed
// tells the two apart. Every read names its position in the file (pread), so nothing of the
// reader lives in the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/simd.h"
#if defined(VAREK_SIMD_SSE2)
#include <emmintrin.h>
#endif

/// The largest piece of an index file or manual text line.
inline constexpr size_t kPieceMax = 1023;
/// The largest piece of the title line of an index file.
inline constexpr size_t kTitleMax = 259;

struct TextReader {
  int fd = -1;                  // the open file, -1 when closed
  bool owns_fd = false;         // reader_close closes |fd|; a shared one is its opener's
  std::unique_ptr<char[]> buf;  // the stored bytes read from the file
  char* block = nullptr;        // the current block of stored bytes, in buf
  size_t pos = 0;               // next undelivered byte in block
  size_t len = 0;               // bytes held in block; the next read is at base + len
  int64_t base = 0;             // file position of block[0]
  bool source_done = false;     // the file has no more bytes to take into the block
  bool at_end = false;          // a 0x1A was met: nothing more is delivered
  bool failed = false;          // a read of the file failed: the bytes delivered end early
  int64_t clear_to = 0;         // the file position up to which the block holds no 0x1A: its
                                // bytes were searched, or handed to a caller that searches them
};

/// Bytes after a reader's block that a vector compare may load (never used).
inline constexpr size_t kReaderSlack = 64;

/// Opens a regular file for reading. Returns false when it cannot be opened.
bool reader_open(TextReader& reader, const std::string& path);

/// Reads the file open as |fd| (regular, its opener's to close) from its start, as reader_open
/// does: every read names its position, so that readers on several threads may share one
/// descriptor, each at its own place in the same file.
void reader_attach(TextReader& reader, int fd);

/// Reads the next piece of at most |max| bytes (max >= 1). The view stays valid until the next
/// call on the reader. Returns an empty view at the end of the file or on a read error, which
/// reader_failed then tells apart.
std::string_view reader_next(TextReader& reader, size_t max = kPieceMax);

/// Whether a read of the file failed since the open or the last seek: the bytes delivered since
/// then end early, and nothing more is delivered up to the next seek. Stays set after
/// reader_close, until the next open.
bool reader_failed(const TextReader& reader);

/// Whole lines as stored, for scanners that split them into pieces themselves.
struct RawLines {
  char* data = nullptr;  // the first byte; the caller may change bytes in place
  size_t size = 0;       // up to and including the last LF; 0 when there is none
};

/// The stored bytes from the current position up to and including the last LF that the reader's
/// block holds (refilled first), CR LF pairs as stored; moves past them. Empty when the next
/// line has no LF within a block or the file ends first: reader_next then delivers that line
/// piece by piece. The bytes stay valid until the next call on the reader.
RawLines reader_lines(TextReader& reader);

/// As reader_lines, but the bytes handed out have not been searched for a 0x1A, which the
/// caller searches in the same pass as its own scan of them, sparing a pass over every byte.
/// The caller must treat them as cut at their first 0x1A: it looks at no whole line from the
/// one that holds it on, and calls reader_end_at before its next call on the reader. A caller
/// that finds none takes every byte handed out as free of it.
RawLines reader_unsearched_lines(TextReader& reader);

/// Ends the file at |mark|, a 0x1A among the bytes of the last reader_unsearched_lines, and moves
/// back to |line|, the start of the line that holds it (at or after the position of that call):
/// reader_next then delivers the bytes from |line| up to the mark, and nothing after it.
void reader_end_at(TextReader& reader, const char* line, const char* mark);

/// One whole stored line (its LF included) as reader_next would deliver it: a CR before the LF
/// is taken into the line end, whose byte it becomes. Pieces of kPieceMax bytes split it; the
/// stored position of each piece is that of the line plus the piece's offset in the result.
inline std::string_view deliver_line(char* line, size_t size) {
  if (size >= 2 && line[size - 2] == '\r') {
    line[size - 2] = '\n';
    return {line, size - 1};
  }
  return {line, size};
}

/// Bytes that find_line_end searches with its inline compare before it hands over to memchr.
inline constexpr size_t kInlineSearch = 64;

/// The position of the first '\n' in p[0, n), or n. Most lines are short, and for them an
/// inline 16-byte compare beats a call of memchr; longer ones go on with memchr. The compare may
/// load up to 15 bytes past n, which must be readable: bytes of the reader's block or of the
/// slack after it (possibly never written); their bits are cleared before the mask is looked at.
inline size_t find_line_end(const char* p, size_t n) {
  size_t i = 0;
#if defined(VAREK_SIMD_SSE2)
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i < n && i < kInlineSearch; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    if (n - i < 16) mask &= (1u << (n - i)) - 1;
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  if (i >= n) return n;
#endif
  const void* nl = memchr(p + i, '\n', n - i);
  return nl ? static_cast<size_t>(static_cast<const char*>(nl) - p) : n;
}

/// The stored position of the next byte to be delivered.
int64_t reader_tell(const TextReader& reader);

/// Moves to a stored position; one past the end reads as the end of the file. A read failure
/// before it is forgotten. Returns false only for a negative position.
bool reader_seek(TextReader& reader, int64_t offset);

/// Moves back to the start of the file.
void reader_rewind(TextReader& reader);

/// Closes the file (a shared descriptor stays open).
void reader_close(TextReader& reader);

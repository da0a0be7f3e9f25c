// Passing over the lines of a manual that the index builder need not look at one by one: between
// name texts only a heading line ("【名前】" or the chapter heading) or a line longer than a
// piece changes anything, and every other line only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/simd.h"
#if defined(VAREK_SIMD_SSE2)
#include <emmintrin.h>
#endif

/// Bytes at the end of the data within which skip_quiet_lines may leave lines to the caller:
/// it reads that far past a line start to tell whether the line may be a heading.
inline constexpr size_t kSkipLookahead = 88;

/// What skip_quiet_lines passed over.
struct SkippedLines {
  size_t next = 0;     // the start of the first line left to the caller
  int64_t count = 0;   // the lines passed over: the LFs in [start, next)
};

/// Whether the stored line at |line| may be "【名前】" or the chapter heading line, as far as its
/// first bytes tell (it may read 24 bytes from |line|, past its end).
bool may_begin_heading(const char* line);

/// Passes over the stored lines of p[0, size) from |start| (which follows an LF), at most
/// |limit| of them, each of which is at most kPieceMax bytes long with its LF and does not
/// satisfy may_begin_heading. Stops at the first line that breaks either rule, after |limit|
/// lines, at a line whose LF lies within the last kSkipLookahead bytes (or that has none), or
/// at or before the line that holds a 0x1A: p[start, next) holds none, which spares the caller
/// a search of its own over those bytes. Reads no byte outside p[0, size). |width| must be one that can_run; each gives the same
/// result.
SkippedLines skip_quiet_lines(const char* p, size_t start, size_t size, int64_t limit,
                              VectorWidth width);

/// The byte that ends a DOS text file: nothing after it belongs to the text.
inline constexpr char kEndMark = 0x1A;

/// The position of the first '\n' or 0x1A in p[0, n), or n: the end of a line and, in the same
/// pass, the search for the end of the text over its bytes. The vector compare may load up to
/// 15 bytes past n, which must be readable (as for find_line_end); their bits are cleared.
inline size_t find_line_end_or_mark(const char* p, size_t n) {
#if defined(VAREK_SIMD_SSE2)
  const __m128i newline = _mm_set1_epi8('\n'), mark = _mm_set1_epi8(kEndMark);
  for (size_t i = 0; i < n; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, newline), _mm_cmpeq_epi8(bytes, mark));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (n - i < 16) mask &= (1u << (n - i)) - 1;
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return n;
#else
  const void* nl = memchr(p, '\n', n);
  const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - p) : n;
  const void* z = memchr(p, kEndMark, end);
  return z ? static_cast<size_t>(static_cast<const char*>(z) - p) : end;
#endif
}

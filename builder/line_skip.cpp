// The builder's line skipping: line ends counted 512 bytes at a time, looking only at the lines
// that hold a heading's bytes at the columns where a heading has them, then line by line where
// a chunk ends in a long line or the data runs out. The chunk scan comes in the vector widths
// of common/simd.h; the rest is shared.
#include "builder/line_skip.h"

#include <bit>
#include <cstring>
#include <limits>

#include "builder/manual_format.h"
#include "common/text_reader.h"
#include "common/text.h"

#if defined(VAREK_SIMD_SSE2)
#include <immintrin.h>
#endif

namespace {

// Where the chapter heading line has its first byte that is not a blank.
constexpr size_t kChapterLeadAt = 22;
// Bytes after a block's start that the line-by-line pass may read: the block and the first
// bytes of a line that begins after its last byte.
constexpr size_t kBlock = 64;
constexpr size_t kQuietLookahead = kBlock + kChapterLeadAt + 2;
static_assert(kQuietLookahead == kSkipLookahead);

// Bytes by which the chunk scan finds the lines that may be headings: a "【名前】" line holds
// the second byte of 名 at its column 3, a chapter heading line the first byte of 第 at its
// column 22. Other lines seldom hold either there.
constexpr size_t kNameMarkAt = 3;
constexpr char kNameMark = kNameHeading[kNameMarkAt];
constexpr char kChapterMark = kChapterHeading[kChapterLeadAt];

// The stretch of bytes that the chunk scan takes as a whole. A run of chunks that begins at an
// LF and has another LF in each chunk holds no line longer than a piece: such a line would need
// two chunks' bytes without an LF.
constexpr size_t kChunkSize = 512;
static_assert(2 * kChunkSize - 1 <= kPieceMax);
// Bytes after a chunk that its scan reads: the columns of the line after its last byte.
constexpr size_t kChunkLookahead = kChapterLeadAt + 1;

// What the chunk scan learns of one chunk.
struct ChunkScan {
  unsigned line_ends;  // its LFs, up to and including the one before |heading| when there is one
  size_t heading;      // the offset of the first line after one of its LFs that may be a
                       // heading, or 0 when there is none
  bool marked;         // a 0x1A (the end of the text) comes before |heading|, or in the chunk
                       // when there is none: the other fields then count for nothing and the
                       // chunk is left to the careful pass
};


// may_begin_heading, inline for the passes below.
inline bool heading_start(const char* line) {
  if (line[0] == kNameHeading[0]) {
    // Both sides are copied the same way, so the compare holds on either byte order.
    uint64_t head, name;
    memcpy(&head, line, sizeof head);
    memcpy(&name, kNameHeading.data(), sizeof name);
    static_assert(sizeof name == kNameHeading.size());
    return head == name && (line[sizeof head] == '\n' || line[sizeof head] == '\r');
  }
  return line[0] == ' ' && line[kChapterLeadAt] == kChapterHeading[kChapterLeadAt] &&
         line[kChapterLeadAt + 1] == kChapterHeading[kChapterLeadAt + 1];
}

// Whether the line after the LF at |lf| holds a heading's mark and may be a heading.
inline bool marked_heading(const char* lf) {
  return (lf[1 + kNameMarkAt] == kNameMark || lf[1 + kChapterLeadAt] == kChapterMark) &&
         heading_start(lf + 1);
}

// The chunk scan a byte at a time, for every target.
ChunkScan scan_chunk_plain(const char* p) {
  unsigned line_ends = 0;
  for (size_t i = 0; i < kChunkSize; ++i) {
    if (p[i] == kEndMark) return {0, 0, true};
    if (p[i] != '\n') continue;
    ++line_ends;
    if (marked_heading(p + i)) return {line_ends, i + 1, false};
  }
  return {line_ends, 0, false};
}

// A bit for each LF among the 64 bytes at |p|, bit i for byte i; |marked| is set when they
// hold a 0x1A.
uint64_t line_end_mask_plain(const char* p, bool& marked) {
  uint64_t mask = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    mask |= static_cast<uint64_t>(p[i] == '\n') << i;
    marked |= p[i] == kEndMark;
  }
  return mask;
}

#if defined(VAREK_SIMD_SSE2)

uint64_t line_end_mask_sse2(const char* p, bool& marked) {
  const __m128i lf = _mm_set1_epi8('\n'), end_mark = _mm_set1_epi8(kEndMark);
  __m128i marks = _mm_setzero_si128();
  auto bits = [&](int at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    marks = _mm_or_si128(marks, _mm_cmpeq_epi8(bytes, end_mark));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
  };
  uint64_t mask = bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
  marked |= _mm_movemask_epi8(marks) != 0;
  return mask;
}

// The offset of the first line that may be a heading among those that follow the LFs at
// |p| + |at| flagged in |marked| (a bit per byte), or 0; |line_ends| then holds the LFs in front
// of |at| and gets those of |lfs| up to that line.
template <typename Mask>
size_t first_heading(const char* p, size_t at, Mask marked, Mask lfs, unsigned& line_ends) {
  for (; marked != 0; marked &= marked - 1) {
    unsigned bit = static_cast<unsigned>(std::countr_zero(marked));
    if (heading_start(p + at + bit + 1)) {
      uint64_t through = ~uint64_t{0} >> (63 - bit);  // bits 0 to |bit|
      line_ends += static_cast<unsigned>(std::popcount(lfs & through));
      return at + bit + 1;
    }
  }
  return 0;
}

// The chunk scan 16 bytes at a time.
ChunkScan scan_chunk_sse2(const char* p) {
  const __m128i lf = _mm_set1_epi8('\n'), end_mark = _mm_set1_epi8(kEndMark);
  const __m128i name = _mm_set1_epi8(kNameMark), chapter = _mm_set1_epi8(kChapterMark);
  __m128i ends = _mm_setzero_si128();  // LFs per byte lane, at most kChunkSize / 16 each
  __m128i marks = _mm_setzero_si128();  // 0x1A seen, per byte lane
  auto total = [&ends] {
    __m128i sums = _mm_sad_epu8(ends, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  };
  for (size_t i = 0; i < kChunkSize; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i lfs = _mm_cmpeq_epi8(bytes, lf);
    __m128i here = _mm_cmpeq_epi8(bytes, end_mark);
    __m128i at_name = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1 + kNameMarkAt));
    __m128i at_chapter = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1 + kChapterLeadAt));
    __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(at_name, name), _mm_cmpeq_epi8(at_chapter, chapter));
    if (unsigned marked = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lfs, mark)))) {
      unsigned line_ends = total();
      auto lf_bits = static_cast<uint16_t>(_mm_movemask_epi8(lfs));
      if (size_t at = first_heading<uint16_t>(p, i, static_cast<uint16_t>(marked), lf_bits, line_ends)) {
        const uint64_t before = (uint64_t{1} << (at - i)) - 1;  // the bytes up to the heading
        return {line_ends, at, _mm_movemask_epi8(marks) != 0 || (_mm_movemask_epi8(here) & before) != 0};
      }
    }
    marks = _mm_or_si128(marks, here);
    ends = _mm_sub_epi8(ends, lfs);
  }
  return {total(), 0, _mm_movemask_epi8(marks) != 0};
}

#endif

#if defined(VAREK_SIMD_AVX2)

// The sum of the 32 byte lanes of |v|.
__attribute__((target("avx2"))) unsigned sum_bytes_avx2(__m256i v) {
  __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
  __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<unsigned>(_mm_cvtsi128_si32(both) + _mm_extract_epi16(both, 4));
}

// The chunk scan 32 bytes at a time.
__attribute__((target("avx2,popcnt"))) ChunkScan scan_chunk_avx2(const char* p) {
  const __m256i lf = _mm256_set1_epi8('\n'), end_mark = _mm256_set1_epi8(kEndMark);
  const __m256i name = _mm256_set1_epi8(kNameMark), chapter = _mm256_set1_epi8(kChapterMark);
  __m256i ends = _mm256_setzero_si256();  // LFs per byte lane, at most kChunkSize / 32 each
  __m256i marks = _mm256_setzero_si256();  // 0x1A seen, per byte lane
  for (size_t i = 0; i < kChunkSize; i += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i lfs = _mm256_cmpeq_epi8(bytes, lf);
    __m256i here = _mm256_cmpeq_epi8(bytes, end_mark);
    __m256i at_name = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1 + kNameMarkAt));
    __m256i at_chapter = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1 + kChapterLeadAt));
    __m256i mark = _mm256_or_si256(_mm256_cmpeq_epi8(at_name, name), _mm256_cmpeq_epi8(at_chapter, chapter));
    if (auto marked = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(lfs, mark)))) {
      unsigned line_ends = sum_bytes_avx2(ends);
      auto lf_bits = static_cast<uint32_t>(_mm256_movemask_epi8(lfs));
      if (size_t at = first_heading<uint32_t>(p, i, marked, lf_bits, line_ends)) {
        const uint64_t before = (uint64_t{1} << (at - i)) - 1;  // the bytes up to the heading
        const auto here_bits = static_cast<uint32_t>(_mm256_movemask_epi8(here));
        return {line_ends, at, !_mm256_testz_si256(marks, marks) || (here_bits & before) != 0};
      }
    }
    marks = _mm256_or_si256(marks, here);
    ends = _mm256_sub_epi8(ends, lfs);
  }
  return {sum_bytes_avx2(ends), 0, !_mm256_testz_si256(marks, marks)};
}

#endif

// The line-by-line pass from |line| (which follows an LF): counts the lines that are neither
// possible headings nor longer than a piece while their LFs are found 64 bytes at a time.
// Returns true, with |line| at the next line start, once it has passed |stop|; false, with
// |line| at the first line that needs a look of its own (or at the line from which the blocks
// ran out, or at the line that runs into a block holding a 0x1A), when it cannot go on.
template <uint64_t (*line_end_mask)(const char*, bool&)>
bool skip_lines_carefully(const char* p, size_t& line, size_t stop,
                          size_t size, int64_t limit, int64_t& quiet) {
  if (line - 1 + kQuietLookahead > size || heading_start(p + line)) return false;
  size_t lf = line - 1;  // the LF that ends the last line passed over
  for (size_t block = line - 1; block + kQuietLookahead <= size; block += kBlock) {
    bool marked = false;
    uint64_t lines = line_end_mask(p + block, marked);
    if (marked) break;
    if (block == line - 1) lines &= lines - 1;  // the LF before |line| ends no line of ours
    if (lines == 0) continue;
    if (block + static_cast<size_t>(std::countr_zero(lines)) - lf > kPieceMax) break;  // a long line
    for (; lines != 0; lines &= lines - 1) {
      if (quiet == limit) {
        line = lf + 1;
        return false;
      }
      ++quiet;  // the line from lf + 1 to its LF
      lf = block + static_cast<size_t>(std::countr_zero(lines));
      if (heading_start(p + lf + 1)) {
        line = lf + 1;
        return false;
      }
    }
    if (lf + 1 >= stop) {
      line = lf + 1;
      return true;
    }
  }
  line = lf + 1;
  return false;
}

// The start of the line after the last LF of the chunk at |chunk|, which holds one.
size_t after_last_line_end(const char* chunk) {
  return static_cast<size_t>(find_last_byte(chunk, '\n', kChunkSize) - chunk) + 1;
}

// Chunks are counted a vector at a time, up to the first line that holds a heading's mark and
// may be one; a chunk without an LF (where a line longer than a piece may end), one that holds
// a 0x1A and the last bytes are gone through line by line.
template <ChunkScan (*scan_chunk)(const char*), uint64_t (*line_end_mask)(const char*, bool&)>
SkippedLines skip_with(const char* p, size_t start, size_t size, int64_t limit) {
  int64_t quiet = 0;  // lines passed over
  size_t line = start;
  for (;;) {
    // Chunks from the LF before |line| on, that LF not counted again.
    size_t chunk = line - 1;
    size_t heading = 0;                                // the start of a line that may be one
    size_t stop = std::numeric_limits<size_t>::max();  // where the careful pass may hand back
    while (chunk + kChunkSize + kChunkLookahead <= size && limit - quiet >= static_cast<int64_t>(kChunkSize)) {
      ChunkScan scan = scan_chunk(p + chunk);
      if (scan.marked) break;  // the careful pass stops at the 0x1A's block
      const unsigned ends = scan.line_ends - (chunk == line - 1 ? 1 : 0);
      if (scan.heading != 0) {
        quiet += ends;
        heading = chunk + scan.heading;
        break;
      }
      if (ends == 0) {  // a long line may end in the next chunk
        stop = chunk + kChunkSize;
        break;
      }
      quiet += ends;
      chunk += kChunkSize;
    }
    if (heading != 0) {
      line = heading;
      break;
    }
    if (chunk != line - 1) line = chunk - kChunkSize + after_last_line_end(p + chunk - kChunkSize);
    if (!skip_lines_carefully<line_end_mask>(p, line, stop, size, limit, quiet)) break;
  }
  return {line, quiet};
}

}  // namespace

bool may_begin_heading(const char* line) { return heading_start(line); }

// The variant of |width|: its chunk scan and its 64-byte line-end search.
SkippedLines skip_quiet_lines(const char* p, size_t start, size_t size, int64_t limit,
                              VectorWidth width) {
  switch (width) {
    case VectorWidth::kPlain:
      break;
#if defined(VAREK_SIMD_SSE2)
    case VectorWidth::k16:
      return skip_with<scan_chunk_sse2, line_end_mask_sse2>(p, start, size, limit);
#endif
#if defined(VAREK_SIMD_AVX2)
    case VectorWidth::k32:
      return skip_with<scan_chunk_avx2, line_end_mask_sse2>(p, start, size, limit);
#endif
    default:
      break;
  }
  return skip_with<scan_chunk_plain, line_end_mask_plain>(p, start, size, limit);
}

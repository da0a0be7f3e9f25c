// Piece counting in stored bytes. The vector variants find the line ends of 64 bytes at once and
// count them with one population count: with them `varek -t` for a rare word on the 200 MB
// manual of bench/run.sh takes 90 ms instead of the 145 ms it takes with a memchr per line.
#include "common/piece_count.h"

#include <cstring>

#include "common/text_reader.h"

#if defined(VAREK_SIMD_SSE2)
#include <immintrin.h>
#endif

namespace {

// Bytes whose line ends are found with one mask.
constexpr size_t kChunk = 64;
// Chunks in a row without a line end that every line longer than a piece holds: one of n >= 1023
// stored bytes before its line end covers at least (n - 1) / 64 - 1 whole chunks.
constexpr size_t kLongLineChunks = (kPieceMax - 1) / kChunk - 1;
static_assert(kLongLineChunks >= 1);

// Passes over the pieces of data[from, to) one stored line at a time.
PiecesPassed advance_plain(const char* data, size_t from, size_t to, int64_t limit) {
  PiecesPassed passed{from, 0};
  while (passed.count < limit && passed.next < to) {
    const char* lf = static_cast<const char*>(memchr(data + passed.next, '\n', to - passed.next));
    const size_t end = lf ? static_cast<size_t>(lf - data) + 1 : to;
    const int64_t pieces = stored_line_pieces(data + passed.next, end - passed.next);
    if (passed.count + pieces > limit) {
      // The last piece ends inside this line, a whole number of pieces after its start.
      passed.next += static_cast<size_t>(limit - passed.count) * kPieceMax;
      passed.count = limit;
      break;
    }
    passed.count += pieces;
    passed.next = end;
  }
  return passed;
}

#if defined(VAREK_SIMD_SSE2)

// The line ends of 64 bytes 16 at a time.
struct Sse2Newlines {
  static uint64_t mask(const char* p) {
    const __m128i newline = _mm_set1_epi8('\n');
    uint64_t mask = 0;
    for (size_t i = 0; i < kChunk; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))) << i;
    }
    return mask;
  }
};

#if defined(VAREK_SIMD_AVX2)
// The same 32 at a time.
struct Avx2Newlines {
  __attribute__((target("avx2"))) static uint64_t mask(const char* p) {
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto m0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, newline)));
    const auto m1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, newline)));
    return m0 | static_cast<uint64_t>(m1) << 32;
  }
};
#endif

// Every line end of a chunk ends one piece, unless its line may be longer than a piece, which
// only a line that spans kLongLineChunks chunks without a line end can be: that line is measured
// on its own. The last bytes, fewer than a chunk, go to the plain variant.
template <typename Newlines>
__attribute__((always_inline)) inline PiecesPassed advance_with(const char* data, size_t from, size_t to,
                                                                int64_t limit) {
  int64_t count = 0;
  size_t pos = from;
  size_t line_start = from;  // where the line that holds |pos| begins: a piece starts there
  size_t open_chunks = 0;    // chunks in a row without a line end
  while (count < limit && to - pos >= kChunk) {
    uint64_t mask = Newlines::mask(data + pos);
    if (mask == 0) {
      pos += kChunk;
      if (++open_chunks < kLongLineChunks) continue;
      const char* lf = static_cast<const char*>(memchr(data + pos, '\n', to - pos));
      const size_t end = lf ? static_cast<size_t>(lf - data) + 1 : to;
      const PiecesPassed line = advance_plain(data, line_start, end, limit - count);
      count += line.count;
      if (count == limit) return {line.next, count};
      pos = line_start = end;
      open_chunks = 0;
      continue;
    }
    open_chunks = 0;
    const int64_t ends = __builtin_popcountll(mask);
    if (count + ends >= limit) {
      // The (limit - count)-th line end of the chunk ends the last piece.
      for (int64_t k = limit - count; k > 1; --k) mask &= mask - 1;
      return {pos + static_cast<size_t>(__builtin_ctzll(mask)) + 1, limit};
    }
    count += ends;
    line_start = pos + static_cast<size_t>(63 - __builtin_clzll(mask)) + 1;
    pos += kChunk;
  }
  if (count < limit && pos < to) {
    // The last bytes, fewer than a chunk: the chunk that ends at |to| where the data holds one
    // (else a copy, so that nothing past |to| is read), its bytes before |pos| shifted out.
    // Every line that ends there is one piece, unless the first of them, begun before, may be
    // longer than one.
    uint64_t mask;
    if (to >= kChunk) {
      mask = Newlines::mask(data + to - kChunk) >> (kChunk - (to - pos));
    } else {
      char tail[kChunk] = {};
      memcpy(tail, data + pos, to - pos);
      mask = Newlines::mask(tail);
    }
    if (mask != 0 && pos + static_cast<size_t>(__builtin_ctzll(mask)) + 1 - line_start <= kPieceMax) {
      const int64_t ends = __builtin_popcountll(mask);
      if (count + ends >= limit) {
        for (int64_t k = limit - count; k > 1; --k) mask &= mask - 1;
        return {pos + static_cast<size_t>(__builtin_ctzll(mask)) + 1, limit};
      }
      // |to| follows a line end: the last one of the tail.
      return {to, count + ends};
    }
  }
  const PiecesPassed rest = advance_plain(data, line_start, to, limit - count);
  return {rest.next, count + rest.count};
}

PiecesPassed advance_sse2(const char* data, size_t from, size_t to, int64_t limit) {
  return advance_with<Sse2Newlines>(data, from, to, limit);
}

#if defined(VAREK_SIMD_AVX2)
// With the processor's population count, which the SSE2 build has to do without.
__attribute__((target("avx2,popcnt"))) PiecesPassed advance_avx2(const char* data, size_t from, size_t to,
                                                                  int64_t limit) {
  return advance_with<Avx2Newlines>(data, from, to, limit);
}
#endif

#endif

}  // namespace

int64_t stored_line_pieces(const char* line, size_t size) {
  size_t delivered = size;
  if (size >= 2 && line[size - 1] == '\n' && line[size - 2] == '\r') --delivered;
  return static_cast<int64_t>((delivered + kPieceMax - 1) / kPieceMax);
}

PiecesPassed advance_pieces(const char* data, size_t from, size_t to, int64_t limit, VectorWidth width) {
  if (limit <= 0 || from >= to) return {from, 0};
#if defined(VAREK_SIMD_AVX2)
  if (width == VectorWidth::k32) return advance_avx2(data, from, to, limit);
#endif
#if defined(VAREK_SIMD_SSE2)
  if (width != VectorWidth::kPlain) return advance_sse2(data, from, to, limit);
#endif
  (void)width;
  return advance_plain(data, from, to, limit);
}

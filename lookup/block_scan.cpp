// Block scanning of an index list. Both searches look at 16 or 64 stored bytes at once and work
// on bit masks, one bit per byte; nothing is called per line except for the rare lines that the
// masks single out.
#include "lookup/block_scan.h"

#include <cstdint>
#include <cstring>
#include "common/simd.h"
#if defined(VAREK_SIMD_SSE2)
#include <emmintrin.h>
#endif

#include "base/ascii.h"
#include "common/index_line.h"
#include "common/text.h"
#include "common/text_reader.h"

namespace {

// Bytes whose line ends, ':' and '-' are found with one set of masks.
constexpr size_t kChunk = 64;
// Starts of an occurrence tested at once by find_candidate.
constexpr size_t kStarts = 64;
// Chunks in a row without a line end that every line longer than a piece holds: one of n >= 1024
// bytes covers at least (n - 1) / 64 - 1 whole chunks between its two ends.
constexpr size_t kLongLineChunks = (kPieceMax - 1) / kChunk - 1;
static_assert(kLongLineChunks >= 1);
// The bit that tells an ASCII lower-case letter from its upper-case one.
constexpr char kCaseBit = 0x20;

// Where the line ends, ':' and '-' are among 64 bytes: bit i for byte i.
struct ChunkMasks {
  uint64_t newline = 0;
  uint64_t colon = 0;
  uint64_t dash = 0;
};

// The plain variant of the masks, for every target.
struct PlainMasks {
  static ChunkMasks chunk_masks(const char* p) {
    ChunkMasks m;
    for (size_t i = 0; i < kChunk; ++i) {
      m.newline |= static_cast<uint64_t>(p[i] == '\n') << i;
      m.colon |= static_cast<uint64_t>(p[i] == ':') << i;
      m.dash |= static_cast<uint64_t>(p[i] == '-') << i;
    }
    return m;
  }

  struct AnchorTest {};
  static AnchorTest anchor_test(const PatternFilter&) { return {}; }

  // Bit i set where start i of the 64 at p may begin an occurrence: both anchor bytes are there
  // (letters of a folded pattern in either case). Reads p[anchor[0]] to p[anchor[1] + 63].
  static uint64_t anchor_mask(const PatternFilter& f, const AnchorTest&, const char* p) {
    uint64_t mask = 0;
    for (size_t i = 0; i < kStarts; ++i) {
      bool both = (p[i + f.anchor[0]] | f.anchor_case[0]) == f.anchor_byte[0] &&
                  (p[i + f.anchor[1]] | f.anchor_case[1]) == f.anchor_byte[1];
      mask |= static_cast<uint64_t>(both) << i;
    }
    return mask;
  }
};

#if defined(VAREK_SIMD_SSE2)

// The same masks 16 bytes at a time.
struct Sse2Masks {
  // Bit i set where byte i of the four vectors (64 bytes) equals |wanted|'s bytes.
  static uint64_t equal_mask(const __m128i (&bytes)[4], __m128i wanted) {
    auto m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[0], wanted)));
    auto m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[1], wanted)));
    auto m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[2], wanted)));
    auto m3 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[3], wanted)));
    return m0 | static_cast<uint64_t>(m1) << 16 | static_cast<uint64_t>(m2) << 32 |
           static_cast<uint64_t>(m3) << 48;
  }

  static ChunkMasks chunk_masks(const char* p) {
    const __m128i bytes[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))};
    return {equal_mask(bytes, _mm_set1_epi8('\n')), equal_mask(bytes, _mm_set1_epi8(':')),
            equal_mask(bytes, _mm_set1_epi8('-'))};
  }

  // The anchor tests as vectors, set up once per search.
  struct AnchorTest {
    __m128i byte[2];
    __m128i case_bit[2];
  };

  static AnchorTest anchor_test(const PatternFilter& f) {
    return {{_mm_set1_epi8(f.anchor_byte[0]), _mm_set1_epi8(f.anchor_byte[1])},
            {_mm_set1_epi8(f.anchor_case[0]), _mm_set1_epi8(f.anchor_case[1])}};
  }

  // 0xFF in byte i where start i of the 16 at p may begin an occurrence.
  static __m128i anchor_hits(const PatternFilter& f, const AnchorTest& t, const char* p) {
    __m128i at0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.anchor[0]));
    __m128i at1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.anchor[1]));
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(at0, t.case_bit[0]), t.byte[0]),
                         _mm_cmpeq_epi8(_mm_or_si128(at1, t.case_bit[1]), t.byte[1]));
  }

  static uint64_t byte_mask(__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }

  static uint64_t anchor_mask(const PatternFilter& f, const AnchorTest& t, const char* p) {
    const __m128i h0 = anchor_hits(f, t, p), h1 = anchor_hits(f, t, p + 16);
    const __m128i h2 = anchor_hits(f, t, p + 32), h3 = anchor_hits(f, t, p + 48);
    // Most blocks of 64 starts hold none: one test of all four tells.
    if (byte_mask(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) return 0;
    return byte_mask(h0) | byte_mask(h1) << 16 | byte_mask(h2) << 32 | byte_mask(h3) << 48;
  }
};

#endif

// a + b + carry, with the carry out of bit 63 left in |carry| for the next chunk. Compilers
// turn the two overflow tests into an add with carry.
inline uint64_t add_with_carry(uint64_t a, uint64_t b, bool& carry) {
  uint64_t sum, total;
  bool out = __builtin_add_overflow(a, b, &sum);
  carry = __builtin_add_overflow(sum, uint64_t{carry}, &total) || out;
  return total;
}

// Whether the pattern's bytes stand at p, letters in either case when folding. A loop rather
// than a call: the patterns are short, and the search keeps its vectors in registers.
inline bool matches_at(const PatternFilter& f, const char* p) {
  const char* pattern = f.wanted.data();
  for (size_t i = 0; i < f.wanted.size(); ++i)
    if ((f.fold ? ascii_upper(p[i]) : p[i]) != pattern[i]) return false;
  return true;
}

// The start of the line that holds data[at], lines starting no earlier than |from|.
size_t line_start_before(const char* data, size_t from, size_t at) {
  const char* newline = find_last_byte(data + from, '\n', at - from);
  return newline ? static_cast<size_t>(newline - data) + 1 : from;
}

}  // namespace

PatternFilter make_pattern_filter(std::string_view pattern, bool fold) {
  PatternFilter f;
  f.fold = fold;
  f.wanted.assign(pattern);
  if (fold)
    for (char& c : f.wanted) c = ascii_upper(c);
  // An occurrence never spans two lines, except of a pattern with a line end; and stored CR LF
  // pairs differ from the delivered '\n'. Such a pattern, or an empty one, is tried on each line.
  f.every_line = pattern.empty() || pattern.find('\n') != std::string_view::npos;
  if (f.every_line) return f;
  // The anchors are the first and last byte that is not a space: the spaces around a page-mode
  // keyword are the commonest bytes of an index line. One such byte is paired with its neighbour.
  const size_t last = pattern.size() - 1;
  size_t a0 = pattern.find_first_not_of(' '), a1 = pattern.find_last_not_of(' ');
  if (a0 == std::string_view::npos) a0 = 0, a1 = last;
  if (a0 == a1 && last > 0) {
    if (a1 < last)
      ++a1;
    else
      --a0;
  }
  f.anchor[0] = a0;
  f.anchor[1] = a1;
  for (int k = 0; k < 2; ++k) {
    char c = f.wanted[f.anchor[k]];
    bool letter = fold && c >= 'A' && c <= 'Z';
    f.anchor_case[k] = letter ? kCaseBit : 0;
    f.anchor_byte[k] = letter ? static_cast<char>(c | kCaseBit) : c;
  }
  return f;
}

namespace {

// Folding only upper-cases bytes 'a'-'z', and the filter upper-cases every such byte of the
// pattern and the text alike, wherever it stands: so a folded occurrence is always one of the
// filter's, and a stored line holds every byte of its pieces but their last '\n'.
template <typename Masks>
size_t find_candidate_with(const PatternFilter& f, const char* data, size_t from, size_t size) {
  if (f.every_line) return from < size ? from : std::string_view::npos;
  const size_t length = f.wanted.size();
  if (length > size || from > size - length) return std::string_view::npos;
  const size_t last_start = size - length;
  const typename Masks::AnchorTest test = Masks::anchor_test(f);
  size_t at = from;
  // The vector test reads up to anchor[1] + 63 bytes past a start, all of them within the data.
  for (; at <= last_start && size - at >= f.anchor[1] + kStarts; at += kStarts) {
    for (uint64_t bits = Masks::anchor_mask(f, test, data + at); bits != 0; bits &= bits - 1) {
      size_t start = at + static_cast<size_t>(__builtin_ctzll(bits));
      if (start <= last_start && matches_at(f, data + start)) return start;
    }
  }
  for (; at <= last_start; ++at)
    if (matches_at(f, data + at)) return at;
  return std::string_view::npos;
}

// The lines are checked 64 bytes at a time with two additions. Adding the marks of a kind (the
// ':' bytes, say) to the bits that are not line ends starts a carry at each line's first mark,
// which runs through the rest of the line and stops at its line end, setting that bit: a line end
// bit of the sum is set exactly when its line holds a mark, and the sum's other bits, XOR-ed with
// the addend and OR-ed with the marks, are those from the first mark to the line end. A line
// that goes on into the next chunk hands its state over as the carry out of bit 63. Nothing in
// the loop branches on the bytes but the rare test for a line that may be longer than a piece.
template <typename Masks>
LinesChecked check_lines_with(const char* data, size_t from, size_t to) {
  bool colon_carry = false, dash_carry = false;  // the open line holds a ':', then a '-' after it
  uint64_t malformed = 0;                        // line ends of lines without ':' and then '-'
  size_t open_chunks = 0;                        // chunks in a row without a line end
  for (size_t base = from; base < to;) {
    const char* bytes = data + base;
    char tail[kChunk];
    if (to - base < kChunk) {
      // The last bytes go through a copy, so that nothing past |to| is read; NUL bytes mark nothing.
      memset(tail, 0, kChunk);
      memcpy(tail, bytes, to - base);
      bytes = tail;
    }
    const ChunkMasks m = Masks::chunk_masks(bytes);
    // Counted without a branch, which would guess wrong at many a chunk.
    open_chunks = (open_chunks + 1) * static_cast<size_t>(m.newline == 0);
    if (open_chunks >= kLongLineChunks) {
      // The open line may be longer than a piece: its pieces are checked one by one, and the
      // chunks go on after it. A line that does not end before |to| is not checked here.
      const size_t start = line_start_before(data, from, base);
      const void* newline = memchr(data + base, '\n', to - base);
      if (!newline) break;
      base = static_cast<size_t>(static_cast<const char*>(newline) - data) + 1;
      if (!pieces_well_formed(data + start, base - start)) malformed |= 1;
      colon_carry = dash_carry = false;
      open_chunks = 0;
      continue;
    }
    const uint64_t inside = ~m.newline;
    const uint64_t from_colon = (add_with_carry(inside, m.colon, colon_carry) ^ inside) | m.colon;
    const uint64_t complete = add_with_carry(inside, m.dash & from_colon, dash_carry) & m.newline;
    malformed |= m.newline & ~complete;
    base += kChunk;
  }
  return {malformed == 0, line_start_before(data, from, to)};
}

}  // namespace

size_t find_candidate(const PatternFilter& filter, const char* data, size_t from, size_t size,
                      VectorWidth width) {
#if defined(VAREK_SIMD_SSE2)
  if (width != VectorWidth::kPlain) return find_candidate_with<Sse2Masks>(filter, data, from, size);
#endif
  (void)width;
  return find_candidate_with<PlainMasks>(filter, data, from, size);
}

LinesChecked check_lines(const char* data, size_t from, size_t to, VectorWidth width) {
#if defined(VAREK_SIMD_SSE2)
  if (width != VectorWidth::kPlain) return check_lines_with<Sse2Masks>(data, from, to);
#endif
  (void)width;
  return check_lines_with<PlainMasks>(data, from, to);
}

bool pieces_well_formed(const char* line, size_t size) {
  // The pieces are cut from the line as delivered, whose CR LF is one '\n'; the stored CR at the
  // end of the last piece stands for it, and it is neither ':' nor '-'.
  const size_t delivered = size >= 2 && line[size - 2] == '\r' ? size - 1 : size;
  IndexEntry entry;
  for (size_t off = 0; off < delivered; off += kPieceMax) {
    size_t n = delivered - off < kPieceMax ? delivered - off : kPieceMax;
    if (!split_index_line(std::string_view(line + off, n), entry)) return false;
  }
  return true;
}

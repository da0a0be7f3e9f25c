// Text mode's manual pass. The reader delivers blocks of whole stored lines; one pass over a block lists the few places where the pattern may stand and finds a 0x1A,
// which ends the file. Each entry is placed by its offset: one whose pieces all lie in the block
// without such a place among them lacks the pattern, uncounted; otherwise the pieces before a
// place are only counted, and just the line that holds it is cut into pieces, filtered with the
// display rules and matched exactly. An entry that holds the pattern stops there. The same
// pass lists the line ends where a match may run on over a wrap; from such a line the lines
// that follow go through the matcher as long as a match waits at their end.
#include "lookup/text_search.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "common/piece_count.h"
#include "common/text.h"
#include "lookup/problem.h"

#if defined(VAREK_SIMD_AVX2)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kNone = std::string_view::npos;
// The bytes that no printed line holds.
constexpr std::string_view kNeverPrinted{"\n\x1a", 2};

// The bytes a line needs after a position before the position's test can be made while the line
// goes on: the core, one more for a pattern anchored at the end (which holds only where the line
// ends), and at least two, so that the length of the character there is known.
size_t lookahead(const TextPattern& pattern) {
  return std::max<size_t>(pattern.core.size() + (pattern.at_line_end ? 1 : 0), 2);
}

// Whether a character of |line|, walked from its first byte, begins at |at| (< line.size()).
// Found backwards: the byte before a run of lead bytes ends a character, whatever it is, and the
// run itself pairs up from its start; so |at| begins one when the run before it is even, or
// when its own byte cannot be the second of the run's last lead byte.
bool at_char_start(std::string_view line, size_t at) {
  size_t k = at;
  while (k > 0 && is_sjis_lead(static_cast<unsigned char>(line[k - 1]))) --k;
  return (at - k) % 2 == 0 || !is_sjis_trail(static_cast<unsigned char>(line[at]));
}

// Whether text[at, at + n), walked by characters from |at| (a character start), is the core's
// core[from, from + n): letters of a folded pattern in either case, trail bytes as they are.
bool part_at(const TextPattern& pattern, std::string_view text, size_t at, size_t from, size_t n) {
  const char* core = pattern.core.data() + from;
  if (!pattern.fold) return memcmp(text.data() + at, core, n) == 0;
  bool trail = false;
  for (size_t k = 0; k < n; ++k) {
    const char c = text[at + k];
    if (trail) {
      trail = false;
      if (c != core[k]) return false;
    } else if (is_sjis_lead(static_cast<unsigned char>(c)) && at + k + 1 < text.size() &&
               is_sjis_trail(static_cast<unsigned char>(text[at + k + 1]))) {
      trail = true;
      if (c != core[k]) return false;
    } else if (ascii_upper(c) != core[k]) {
      return false;
    }
  }
  return true;
}

// Whether |pattern|'s core stands at |at| of |text|, which begins at a character start.
bool core_at(const TextPattern& pattern, std::string_view text, size_t at) {
  return part_at(pattern, text, at, 0, pattern.core.size());
}

// The same for the end of a line, whose character starts are marked in |starts|: the bytes
// tail[at, at + n) against the core's beginning.
bool tail_at(const TextPattern& pattern, std::string_view tail, const char* starts, size_t at, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const char c = tail[at + k];
    if ((pattern.fold && starts[at + k] ? ascii_upper(c) : c) != pattern.core[k]) return false;
  }
  return true;
}

// Whether the character c[0, len) is a blank: a space, a tab or the ideographic space.
inline bool is_blank_char(const char* c, size_t len) {
  return len == 1 ? c[0] == ' ' || c[0] == '\t'
                  : static_cast<unsigned char>(c[0]) == 0x81 && static_cast<unsigned char>(c[1]) == 0x40;
}

// How many bytes of the end of a line, of its blanks and of its beginning the matcher keeps
// before it drops the oldest: past the core's length they are never looked at.
inline size_t wrap_keep(const TextPattern& pattern) { return pattern.core.size(); }

// Drops all but the last |keep| bytes of |bytes| and of its marks, once they are far more.
void keep_last(std::string& bytes, std::string& marks, size_t keep) {
  if (bytes.size() <= 2 * keep + 64) return;
  const size_t drop = bytes.size() - keep;
  bytes.erase(0, drop);
  marks.erase(0, drop);
}

// Takes one character of the open line into what a wrap needs of it.
void wrap_char(LineMatcher& m, size_t keep, const char* c, size_t len) {
  const bool blank = is_blank_char(c, len);
  const char marks[2] = {1, 0};
  if (!blank) {
    if (!m.has_text) {
      m.has_text = true;
      m.after_first = 0;
    }
    m.tail.append(m.blanks);
    m.tail_starts.append(m.blank_starts);
    m.blanks.clear();
    m.blank_starts.clear();
    m.tail.append(c, len);
    m.tail_starts.append(marks, len);
    keep_last(m.tail, m.tail_starts, keep);
  } else {
    m.blanks.append(c, len);
    m.blank_starts.append(marks, len);
    keep_last(m.blanks, m.blank_starts, keep);
  }
  if (m.has_text) {
    if (m.head.size() < keep) m.head.append(c, std::min(len, keep - m.head.size()));
    m.after_first += len;
    if (!blank) m.content = m.after_first;
  }
}

// Takes the bytes of the open line into what a wrap needs of it, character by character; a
// lead byte at the end waits for the next bytes to know its character.
void wrap_feed(LineMatcher& m, const TextPattern& pattern, std::string_view bytes) {
  const size_t keep = wrap_keep(pattern);
  size_t i = 0;
  if (m.lead_open && !bytes.empty()) {
    m.lead_open = false;
    if (is_sjis_trail(static_cast<unsigned char>(bytes[0]))) {
      const char two[2] = {m.lead, bytes[0]};
      wrap_char(m, keep, two, 2);
      i = 1;
    } else {
      wrap_char(m, keep, &m.lead, 1);
    }
  }
  while (i < bytes.size()) {
    if (is_sjis_lead(static_cast<unsigned char>(bytes[i]))) {
      if (i + 1 == bytes.size()) {
        m.lead_open = true;
        m.lead = bytes[i];
        return;
      }
      if (is_sjis_trail(static_cast<unsigned char>(bytes[i + 1]))) {
        wrap_char(m, keep, bytes.data() + i, 2);
        i += 2;
        continue;
      }
    }
    wrap_char(m, keep, bytes.data() + i, 1);
    ++i;
  }
}

// Ends the line for the wraps: the matches waiting go on into it and its end may begin more.
// Returns whether a match ended in it.
bool wrap_finish(LineMatcher& m, const TextPattern& pattern) {
  if (m.lead_open) {
    m.lead_open = false;  // a lead byte at the line's end is a character of its own
    wrap_char(m, wrap_keep(pattern), &m.lead, 1);
  }
  WrapLine line;
  line.has_text = m.has_text;
  line.head = m.head;
  line.content = m.content;
  const size_t t = std::min(m.tail.size(), wrap_keep(pattern));
  line.tail = std::string_view(m.tail).substr(m.tail.size() - t);
  line.tail_starts = m.tail_starts.data() + (m.tail.size() - t);
  const bool holds = wrap_take_line(m.wait, pattern, line);
  m.has_text = false;
  m.content = m.after_first = 0;
  m.head.clear();
  m.tail.clear();
  m.tail_starts.clear();
  m.blanks.clear();
  m.blank_starts.clear();
  return holds;
}

}  // namespace

bool wrap_take_line(WrapWait& wait, const TextPattern& pattern, const WrapLine& line) {
  const std::string& core = pattern.core;
  const size_t m = core.size();
  wait.next.clear();
  if (!line.has_text) {
    // A line of blanks: no wrap runs into it or on from it.
    wait.at.clear();
    return false;
  }
  for (const uint32_t j : wait.at) {
    // The wrap matches nothing, or one space of the core; a match that waits at the core's
    // start has only the space.
    for (size_t q = j == 0 ? 1 : j; q <= j + 1; ++q) {
      if (q > j && core[j] != ' ') break;
      if (q == m) return true;  // the core's last space was the wrap
      const size_t rest = m - q;
      if (line.head.size() >= rest && part_at(pattern, line.head, 0, q, rest)) return true;
      const size_t n = line.content;
      if (n < rest && pattern.boundary[q + n] && part_at(pattern, line.head, 0, q, n))
        wait.next.push_back(static_cast<uint32_t>(q + n));
    }
  }
  // Matches that begin in this line and reach its end.
  if (core[0] == ' ') wait.next.push_back(0);
  const size_t t = line.tail.size();
  for (size_t j = 1; j < m && j <= t; ++j)
    if (pattern.boundary[j] && line.tail_starts[t - j] && tail_at(pattern, line.tail, line.tail_starts, t - j, j))
      wait.next.push_back(static_cast<uint32_t>(j));
  std::sort(wait.next.begin(), wait.next.end());
  wait.next.erase(std::unique(wait.next.begin(), wait.next.end()), wait.next.end());
  wait.at.swap(wait.next);
  return false;
}

WrapLine wrap_line_of(const TextPattern& pattern, std::string_view line, std::string& starts) {
  WrapLine w;
  const size_t first = skip_blanks(line);
  if (first == line.size()) return w;
  w.has_text = true;
  starts.assign(line.size(), 0);
  size_t end = first;  // the end of the last non-blank character
  for (size_t k = 0; k < line.size();) {
    const size_t len = sjis_char_length(line, k);
    starts[k] = 1;
    if (!is_blank_char(line.data() + k, len)) end = k + len;
    k += len;
  }
  const size_t keep = wrap_keep(pattern);
  w.head = line.substr(first, keep);
  w.content = end - first;
  const size_t t = std::min(end, keep);
  w.tail = line.substr(end - t, t);
  w.tail_starts = starts.data() + (end - t);
  return w;
}

WrapEnds make_wrap_ends(const TextPattern& pattern, const SkipRules* rules) {
  WrapEnds ends;
  if (!pattern.wraps) return ends;
  ends.active = true;
  ends.rules = rules;
  ends.core = pattern.core;
  ends.fold = pattern.fold;
  ends.every_end = pattern.core[0] == ' ';
  // The blanks that may end a line before its wrap: a space, a tab, an ideographic space.
  for (const unsigned char b : {' ', '\t', '\x40'}) ends.last[b] = true;
  for (size_t j = 1; j < pattern.core.size(); ++j) {
    if (!pattern.boundary[j]) continue;
    const unsigned char c = static_cast<unsigned char>(pattern.core[j - 1]);
    const uint64_t bit = ends.beginnings.size() < 64 ? uint64_t{1} << ends.beginnings.size() : 0;
    ends.beginnings.push_back(static_cast<uint32_t>(j));
    ends.last[c] = true;
    ends.ending_in[c] |= bit;
    if (pattern.fold && c >= 'A' && c <= 'Z') {
      ends.last[c | 0x20] = true;
      ends.ending_in[c | 0x20] |= bit;
    }
  }
  return ends;
}

namespace {

// Whether the text byte |a| is the core's byte |c|: as it is, or as a letter in either case.
inline bool loosely(const WrapEnds& ends, char a, char c) { return a == c || (ends.fold && ascii_upper(a) == c); }

// Whether the stored line at data[start, size) (whole lines) may be where a match goes on that
// reached the core's position |j| at the line end before it. Where the display rules show it
// and it holds more than blanks, it is the next printed line, and its first non-blank byte must
// be the core's next one (or the one after a space that the wrap is); a line that the rules
// drop may stand before the next printed line, and one past the data is not known: they may.
bool next_line_may_go_on(const WrapEnds& ends, const char* data, size_t size, size_t start, size_t j) {
  if (start >= size || !ends.rules) return true;  // past the data, or no rules known
  const char* lf = static_cast<const char*>(memchr(data + start, '\n', size - start));
  // A line that holds a 0x1A is the manual's last, delivered up to it: it is not looked at.
  if (!lf || memchr(data + start, 0x1A, static_cast<size_t>(lf - data) - start)) return true;
  size_t n = static_cast<size_t>(lf - data) + 1 - start;  // its first piece as delivered
  const bool crlf = n >= 2 && lf[-1] == '\r';
  if (crlf) --n;
  if (n > kPieceMax) return true;
  char piece[kPieceMax];
  memcpy(piece, data + start, n - 1);
  piece[n - 1] = '\n';
  const std::string_view shown(piece, n);
  if (is_filtered_line(*ends.rules, shown)) return true;
  const size_t first = skip_blanks(shown);
  if (first + 1 == n) return false;  // a printed line of blanks ends the paragraph
  const std::string& core = ends.core;
  return loosely(ends, shown[first], core[j]) ||
         (core[j] == ' ' && (j + 1 == core.size() || loosely(ends, shown[first], core[j + 1])));
}

}  // namespace

bool wrap_end_may_begin(const WrapEnds& ends, const char* data, size_t size, size_t lf) {
  size_t end = lf;  // where the delivered line's text ends: a CR before the LF is not delivered
  if (end > 0 && data[end - 1] == '\r') --end;
  if (end == 0 || data[end - 1] == '\n') return false;  // an empty line
  // A core that begins with a space begins at any line end, the space being the wrap.
  if (ends.every_end && next_line_may_go_on(ends, data, size, lf + 1, 0)) return true;
  const unsigned char last = static_cast<unsigned char>(data[end - 1]);
  if (!ends.last[last]) return false;
  // Blanks at the end: the matcher walks the line to find what they follow.
  if (last == ' ' || last == '\t' || last == 0x40) return true;
  // A beginning of the core before the end, its letters in either case, and the next line's
  // first byte after it: the few bytes are compared loosely (a trail byte folded too, no
  // character walked), which the matcher then decides exactly.
  const auto ends_in = [&](uint32_t j) {
    if (j > end) return false;
    const char* at = data + end - j;
    size_t k = 0;
    while (k < j && loosely(ends, at[k], ends.core[k])) ++k;
    return k == j && next_line_may_go_on(ends, data, size, lf + 1, j);
  };
  // The first 64 beginnings by the line's last byte; any further ones each.
  for (uint64_t bits = ends.ending_in[last]; bits != 0; bits &= bits - 1)
    if (ends_in(ends.beginnings[static_cast<size_t>(__builtin_ctzll(bits))])) return true;
  for (size_t i = 64; i < ends.beginnings.size(); ++i)
    if (ends_in(ends.beginnings[i])) return true;
  return false;
}

bool wrap_line_may_begin(const WrapEnds& ends, const char* data, size_t size, size_t start, size_t lf) {
  if (wrap_long_line(start, lf)) {
    // A piece after the first that the rules drop ends a printed line where no line end is.
    if (!ends.rules) return true;
    const size_t end = lf > start && data[lf - 1] == '\r' ? lf - 1 : lf;  // as delivered, '\n' at |end|
    char piece[kPieceMax];
    for (size_t at = start + kPieceMax; at <= end; at += kPieceMax) {
      const size_t n = std::min(kPieceMax, end + 1 - at);
      memcpy(piece, data + at, n);
      if (at + n == end + 1) piece[n - 1] = '\n';
      if (is_filtered_line(*ends.rules, std::string_view(piece, n))) return true;
    }
  }
  return wrap_end_may_begin(ends, data, size, lf);
}

namespace {

// The first LF at or after |from| in data[0, size) (whole stored lines) of a line that may
// begin a match over a wrap, or kNone.
size_t find_wrap_candidate(const WrapEnds& ends, const char* data, size_t from, size_t size) {
  const char* before = find_last_byte(data, '\n', from);
  size_t start = before ? static_cast<size_t>(before - data) + 1 : 0;
  for (size_t at = from; at < size;) {
    const void* lf = memchr(data + at, '\n', size - at);
    if (!lf) return kNone;
    const size_t q = static_cast<size_t>(static_cast<const char*>(lf) - data);
    if (wrap_line_may_begin(ends, data, size, start, q)) return q;
    start = at = q + 1;
  }
  return kNone;
}

}  // namespace

namespace {

// Whether the filter's pattern stands at p, letters in either case when folding.
inline bool wanted_at(const PatternFilter& f, const char* p) {
  const char* wanted = f.wanted.data();
  for (size_t i = 0; i < f.wanted.size(); ++i)
    if ((f.fold ? ascii_upper(p[i]) : p[i]) != wanted[i]) return false;
  return true;
}

// Adds the place |at| to |found|, unless |max| are listed: then the listing ends there.
inline bool list_place(std::vector<uint32_t>& found, size_t max, size_t at, BlockCandidates& result) {
  if (found.size() == max) {
    result.listed_to = at;
    return false;
  }
  found.push_back(static_cast<uint32_t>(at));
  return true;
}

// The listing in two passes, for every target: the 0x1A first, then find_candidate up to it,
// beside the line ends of find_wrap_candidate.
BlockCandidates list_in_two_passes(const PatternFilter& f, const WrapEnds& ends, const char* data, size_t size,
                                   std::vector<uint32_t>& found, size_t max, VectorWidth width) {
  BlockCandidates result;
  const void* z = memchr(data, 0x1A, size);
  const size_t end = z ? static_cast<size_t>(static_cast<const char*>(z) - data) : size;
  if (z) result.ctrl_z = end;
  result.listed_to = end;
  // The pattern holds no 0x1A, so none of its occurrences before the 0x1A reaches it; the LF of
  // the line that holds the 0x1A lies past it.
  size_t at = find_candidate(f, data, 0, end, width);
  size_t lf = ends.active ? find_wrap_candidate(ends, data, 0, end) : kNone;
  while (at != kNone || lf != kNone) {
    const size_t next = std::min(at, lf);
    if (!list_place(found, max, next, result)) break;
    if (next == at) at = find_candidate(f, data, at + 1, end, width);
    if (next == lf) lf = find_wrap_candidate(ends, data, lf + 1, end);
  }
  return result;
}

#if defined(VAREK_SIMD_AVX2)

__attribute__((target("avx2"))) inline __m256i load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline uint64_t mask(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

// One anchor test of 32 starts: bytes whose letters are folded (OR-ed with |case_bit|) equal
// to |byte|; |kLetter| is false where the anchor is no folded letter, whose test needs no OR.
template <bool kLetter>
__attribute__((target("avx2"))) inline __m256i anchor_is(__m256i bytes, __m256i case_bit, __m256i byte) {
  return _mm256_cmpeq_epi8(kLetter ? _mm256_or_si256(bytes, case_bit) : bytes, byte);
}

// Bit i set where byte i of the 32 is in the set of 256 bits that |low| and |high| hold by
// the halves of its bytes: low[l] holds bit h for the byte (h << 4 | l) with h < 8, high[l] bit
// h - 8 for the others, and |bit| holds 1 << (h & 7) at h.
__attribute__((target("avx2"))) inline uint64_t bytes_in(__m256i v, __m256i low, __m256i high, __m256i bit) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i l = _mm256_and_si256(v, nibble);
  const __m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
  const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, l), _mm256_shuffle_epi8(high, l),
                                         _mm256_cmpgt_epi8(h, _mm256_set1_epi8(7)));
  const __m256i b = _mm256_shuffle_epi8(bit, h);
  return mask(_mm256_cmpeq_epi8(_mm256_and_si256(row, b), b));
}

// The listing in one pass over the bytes, 64 starts at a time: the anchor tests of
// find_candidate and the compare with 0x1A side by side, so that each byte comes from memory
// once. |kFirstAtStart|: the first anchor is the pattern's first byte, whose load the 0x1A test
// shares; |kMiddle|: a third byte between the anchors is tested too, which rules out most false
// starts of a short pattern of common letters. |kWrap|: the line ends are found in the same
// loads, and of those whose last byte (before a CR) may end a beginning of the pattern, the
// few that wrap_end_may_begin keeps are listed, with every line longer than a piece.
template <bool kFirstAtStart, bool kMiddle, bool kLetter0, bool kLetter1, bool kWrap>
__attribute__((target("avx2"))) BlockCandidates list_avx2_with(const PatternFilter& f, const WrapEnds& ends,
                                                               const char* data, size_t size,
                                                               std::vector<uint32_t>& found, size_t max) {
  BlockCandidates result;
  result.listed_to = size;
  const size_t length = f.wanted.size();
  const size_t a0 = f.anchor[0], a1 = f.anchor[1], am = (a0 + a1) / 2;
  const __m256i byte0 = _mm256_set1_epi8(f.anchor_byte[0]), byte1 = _mm256_set1_epi8(f.anchor_byte[1]);
  const __m256i case0 = _mm256_set1_epi8(f.anchor_case[0]), case1 = _mm256_set1_epi8(f.anchor_case[1]);
  const char mid = f.wanted[am];
  const bool mid_letter = f.fold && mid >= 'A' && mid <= 'Z';
  const __m256i byte_mid = _mm256_set1_epi8(mid_letter ? static_cast<char>(mid | 0x20) : mid);
  const __m256i case_mid = _mm256_set1_epi8(mid_letter ? 0x20 : 0);
  const __m256i ctrl_z = _mm256_set1_epi8(0x1A);
  const __m256i lf_byte = _mm256_set1_epi8('\n');
  __m256i end_low = _mm256_setzero_si256(), end_high = end_low, end_bit = end_low;
  if (kWrap) {
    alignas(32) uint8_t low[32] = {}, high[32] = {}, bit[32] = {};
    for (int b = 0; b < 256; ++b) {
      if (!ends.last[b]) continue;
      uint8_t* row = b < 0x80 ? low : high;
      row[b & 15] = row[(b & 15) + 16] = static_cast<uint8_t>(row[b & 15] | 1 << (b >> 4 & 7));
    }
    for (int h = 0; h < 32; ++h) bit[h] = static_cast<uint8_t>(1 << (h & 7));
    end_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(low));
    end_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));
    end_bit = _mm256_load_si256(reinterpret_cast<const __m256i*>(bit));
  }
  uint64_t ends_before = 0;  // the mask below of the 64 bytes before
  size_t line_start = 0;  // where the line of the next line end begins
  // Ends the listing at the limit: the 0x1A is still found.
  const auto full = [&](size_t at) {
    const void* z = memchr(data + at, 0x1A, size - at);
    if (z) result.ctrl_z = static_cast<size_t>(static_cast<const char*>(z) - data);
    return false;
  };
  const auto line_start_of = [&](size_t lf) {
    const char* before = find_last_byte(data, '\n', lf);
    return before ? static_cast<size_t>(before - data) + 1 : 0;
  };
  // Takes the place |at|: a 0x1A, or a start where the anchors stand (|start|), or a line end
  // that may begin a match over a wrap (|lf|; |long_line|: its line is longer than a piece).
  // Returns false when the listing ends.
  const auto take = [&](size_t at, bool is_ctrl_z, bool start, bool lf, bool long_line) {
    if (is_ctrl_z) {
      result.ctrl_z = result.listed_to = at;
      return false;
    }
    const bool here = (start && at + length <= size && wanted_at(f, data + at)) ||
                      (kWrap && lf && (long_line ? wrap_line_may_begin(ends, data, size, line_start_of(at), at)
                                                  : wrap_end_may_begin(ends, data, size, at)));
    if (!here || list_place(found, max, at, result)) return true;
    return full(at);
  };
  size_t at = 0;
  for (; at + a1 + 64 <= size; at += 64) {
    const char* p = data + at;
    const __m256i v0 = load(p), v1 = load(p + 32);
    const __m256i z0 = _mm256_cmpeq_epi8(v0, ctrl_z), z1 = _mm256_cmpeq_epi8(v1, ctrl_z);
    __m256i h0 = _mm256_and_si256(anchor_is<kLetter0>(kFirstAtStart ? v0 : load(p + a0), case0, byte0),
                                  anchor_is<kLetter1>(load(p + a1), case1, byte1));
    __m256i h1 = _mm256_and_si256(anchor_is<kLetter0>(kFirstAtStart ? v1 : load(p + a0 + 32), case0, byte0),
                                  anchor_is<kLetter1>(load(p + a1 + 32), case1, byte1));
    if (kMiddle) {
      h0 = _mm256_and_si256(h0, anchor_is<true>(load(p + am), case_mid, byte_mid));
      h1 = _mm256_and_si256(h1, anchor_is<true>(load(p + am + 32), case_mid, byte_mid));
    }
    uint64_t lfs = 0, long_bit = 0;
    if (kWrap) {
      // The bytes that may end a beginning of the pattern, the CRs and the LFs of the 64; an
      // LF is wanted when the byte before it, or before its CR, is such a byte.
      const uint64_t ends_here = bytes_in(v0, end_low, end_high, end_bit) | bytes_in(v1, end_low, end_high, end_bit) << 32;
      const uint64_t all_lf = mask(_mm256_cmpeq_epi8(v0, lf_byte)) | mask(_mm256_cmpeq_epi8(v1, lf_byte)) << 32;
      if (all_lf != 0) {
        // One or two bytes before the LF (the second for a CR LF): wrap_end_may_begin then
        // looks at the one the line ends in.
        const uint64_t end1 = ends_here << 1 | ends_before >> 63;
        const uint64_t end2 = ends_here << 2 | ends_before >> 62;
        lfs = ends.every_end ? all_lf : all_lf & (end1 | end2);
        // Only the line of the first LF can be longer than the 64 bytes.
        if (wrap_long_line(line_start, at + static_cast<size_t>(__builtin_ctzll(all_lf)))) long_bit = all_lf & -all_lf;
        lfs |= long_bit;
        line_start = at + 64 - static_cast<size_t>(__builtin_clzll(all_lf));
      }
      ends_before = ends_here;
    }
    // Most 64 starts hold neither: one test of all four tells.
    const __m256i any = _mm256_or_si256(_mm256_or_si256(z0, z1), _mm256_or_si256(h0, h1));
    if (_mm256_testz_si256(any, any) && lfs == 0) continue;
    const uint64_t zs = mask(z0) | mask(z1) << 32;
    const uint64_t hs = mask(h0) | mask(h1) << 32;
    for (uint64_t bits = zs | hs | lfs; bits != 0; bits &= bits - 1) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
      if (!take(at + bit, (zs >> bit) & 1, (hs >> bit) & 1, (lfs >> bit) & 1, (long_bit >> bit) & 1)) return result;
    }
  }
  for (; at < size; ++at) {
    const bool is_ctrl_z = data[at] == 0x1A;
    const bool lf = kWrap && data[at] == '\n';
    const bool long_line = lf && wrap_long_line(line_start, at);
    if (lf) line_start = at + 1;
    if ((is_ctrl_z || (at + length <= size && wanted_at(f, data + at)) || lf) &&
        !take(at, is_ctrl_z, true, lf, long_line))
      return result;
  }
  return result;
}

// Patterns of up to this many bytes get the third anchor; longer ones are rare enough with two.
constexpr size_t kMiddleAnchorMax = 4;

// The variant of list_avx2_with for the filter's anchors, chosen once a block.
template <bool kFirstAtStart, bool kMiddle, bool kWrap>
BlockCandidates list_avx2_letters(const PatternFilter& f, const WrapEnds& ends, const char* data, size_t size,
                                  std::vector<uint32_t>& found, size_t max) {
  const bool letter0 = f.anchor_case[0] != 0, letter1 = f.anchor_case[1] != 0;
  if (letter0 && letter1) return list_avx2_with<kFirstAtStart, kMiddle, true, true, kWrap>(f, ends, data, size, found, max);
  if (letter0) return list_avx2_with<kFirstAtStart, kMiddle, true, false, kWrap>(f, ends, data, size, found, max);
  if (letter1) return list_avx2_with<kFirstAtStart, kMiddle, false, true, kWrap>(f, ends, data, size, found, max);
  return list_avx2_with<kFirstAtStart, kMiddle, false, false, kWrap>(f, ends, data, size, found, max);
}

template <bool kWrap>
BlockCandidates list_avx2_anchors(const PatternFilter& f, const WrapEnds& ends, const char* data, size_t size,
                                  std::vector<uint32_t>& found, size_t max) {
  const bool first = f.anchor[0] == 0, middle = f.wanted.size() <= kMiddleAnchorMax && f.wanted.size() >= 3;
  if (first && middle) return list_avx2_letters<true, true, kWrap>(f, ends, data, size, found, max);
  if (first) return list_avx2_letters<true, false, kWrap>(f, ends, data, size, found, max);
  if (middle) return list_avx2_letters<false, true, kWrap>(f, ends, data, size, found, max);
  return list_avx2_letters<false, false, kWrap>(f, ends, data, size, found, max);
}

BlockCandidates list_avx2(const PatternFilter& f, const WrapEnds& ends, const char* data, size_t size,
                          std::vector<uint32_t>& found, size_t max) {
  return ends.active ? list_avx2_anchors<true>(f, ends, data, size, found, max)
                     : list_avx2_anchors<false>(f, ends, data, size, found, max);
}

#endif

}  // namespace

BlockCandidates list_candidates(const PatternFilter& filter, const WrapEnds& ends, const char* data,
                                size_t size, std::vector<uint32_t>& found, size_t max, VectorWidth width) {
  found.clear();
  if (size == 0) return {};  // an empty block may have no bytes at all
  if (filter.every_line) {
    // Every place may hold such a pattern: none is listed, and the 0x1A alone is searched.
    BlockCandidates result;
    const void* z = memchr(data, 0x1A, size);
    if (z) result.ctrl_z = static_cast<size_t>(static_cast<const char*>(z) - data);
    return result;
  }
#if defined(VAREK_SIMD_AVX2)
  if (width == VectorWidth::k32) return list_avx2(filter, ends, data, size, found, max);
#endif
  return list_in_two_passes(filter, ends, data, size, found, max, width);
}

TextPattern make_text_pattern(std::string_view keyword, bool fold) {
  TextPattern p;
  p.fold = fold;
  if (!keyword.empty() && keyword.front() == '^') {
    p.at_line_start = true;
    keyword.remove_prefix(1);
  }
  if (!keyword.empty() && keyword.back() == '$') {
    p.at_line_end = true;
    keyword.remove_suffix(1);
  }
  p.core.assign(keyword);
  if (fold) fold_upper(p.core.data(), p.core.size());
  p.boundary.assign(p.core.size() + 1, 0);
  for (size_t i = 0; i < p.core.size(); i += sjis_char_length(p.core, i)) p.boundary[i] = 1;
  p.boundary[p.core.size()] = 1;
  p.wraps = !p.at_line_start && !p.at_line_end && !p.core.empty() &&
            p.core.find_first_of(kNeverPrinted) == std::string::npos;
  return p;
}

bool line_holds(const TextPattern& pattern, std::string_view line) { return line_holds_from(pattern, line, 0); }

bool line_holds_from(const TextPattern& pattern, std::string_view line, size_t from) {
  const size_t m = pattern.core.size();
  if (m == 0) return !(pattern.at_line_start && pattern.at_line_end) || line.empty();
  if (m > line.size()) return false;
  const size_t last = line.size() - m;  // the last position where the core fits
  if (pattern.at_line_start)
    return from == 0 && (!pattern.at_line_end || last == 0) && core_at(pattern, line, 0);
  if (pattern.at_line_end) return last >= from && at_char_start(line, last) && core_at(pattern, line, last);
  const char first = pattern.core[0];
  for (size_t i = from; i <= last; ++i) {
    const char c = line[i];
    if ((pattern.fold ? ascii_upper(c) : c) == first && at_char_start(line, i) && core_at(pattern, line, i))
      return true;
  }
  return false;
}

void matcher_feed(LineMatcher& m, const TextPattern& pattern, std::string_view bytes) {
  m.open = true;
  if (m.decided) return;
  if (pattern.wraps) wrap_feed(m, pattern, bytes);
  std::string_view text = bytes;
  if (!m.carry.empty()) {
    m.carry.append(bytes);
    text = m.carry;
  }
  const size_t need = lookahead(pattern);
  size_t i = 0;
  while (text.size() - i >= need) {
    if (pattern.at_line_start && m.carry_at + i > 0) {
      m.decided = true;
      return;
    }
    if (!pattern.at_line_end && core_at(pattern, text, i)) {
      m.decided = m.holds = true;
      return;
    }
    i += sjis_char_length(text, i);
  }
  std::string rest(text.substr(i));
  m.carry.swap(rest);
  m.carry_at += i;
}

bool matcher_finish(LineMatcher& m, const TextPattern& pattern) {
  if (pattern.wraps) {
    const bool ended = wrap_finish(m, pattern);
    if (ended && !m.decided) m.decided = m.holds = true;
  }
  if (!m.decided) {
    // The positions left are tested with the line's end known; the end itself is one, where
    // only an empty core can stand.
    const std::string_view text = m.carry;
    for (size_t i = 0;; i += sjis_char_length(text, i)) {
      if (pattern.at_line_start && m.carry_at + i > 0) break;
      if (i + pattern.core.size() > text.size()) break;
      if ((!pattern.at_line_end || i + pattern.core.size() == text.size()) && core_at(pattern, text, i)) {
        m.holds = true;
        break;
      }
      if (i == text.size()) break;
    }
  }
  const bool holds = m.holds;
  m.carry.clear();
  m.carry_at = 0;
  m.open = m.decided = m.holds = false;
  return holds;
}

void matcher_end_wraps(LineMatcher& m) { m.wait.at.clear(); }

void matcher_reset(LineMatcher& m) {
  m.carry.clear();
  m.carry_at = 0;
  m.open = m.decided = m.holds = false;
  m.lead_open = m.has_text = false;
  m.content = m.after_first = 0;
  m.head.clear();
  m.tail.clear();
  m.tail_starts.clear();
  m.blanks.clear();
  m.blank_starts.clear();
  m.wait.at.clear();
}

void text_search_begin(TextSearch& s, const TextPattern& pattern, const SkipRules& rules,
                       const std::string& manual_path, LookupReceiver& receiver) {
  s.receiver = &receiver;
  s.pattern = &pattern;
  s.rules = &rules;
  s.manual_path = manual_path;
  s.shared_fd = -1;
  // Every page has a line, which an empty core matches unless both anchors ask for an empty
  // line; a core with a line end or a 0x1A (which ends the file) is in no printed line, and is
  // never looked for: the filter then finds every line, and the entries are only counted.
  s.every_entry = pattern.core.empty() && !(pattern.at_line_start && pattern.at_line_end);
  s.no_entry = pattern.core.find_first_of(kNeverPrinted) != std::string::npos;
  s.filter = make_pattern_filter(s.no_entry ? std::string_view() : std::string_view(pattern.core), pattern.fold);
  s.wrap_ends = make_wrap_ends(pattern, &rules);
  s.opened = false;
  s.block = {};
  s.cursor = 0;
  s.in_long_line = false;
  s.search_cached = false;
  matcher_reset(s.line);
}

void text_search_share(TextSearch& s, int fd) { s.shared_fd = fd; }

void text_search_end(TextSearch& s) {
  if (s.opened) reader_close(s.manual);
  s.opened = false;
  s.block = {};
}

namespace {

// Places of a block listed at most: what lies past them is searched when an entry needs it.
// Bounds the list at 256 KiB, whatever the pattern.
constexpr size_t kMaxListed = 64 * 1024;

// How far ahead of the block an entry may begin for the search to read on to it rather than
// seek: reading on keeps the reader's blocks whole, where a seek starts with a small read.
constexpr int64_t kReadOnMax = 1 << 20;

// Drops the block: what the reader delivers next follows what it delivered last.
void drop_block(TextSearch& s) {
  s.block = {};
  s.cursor = 0;
  s.candidates.clear();
  s.listed_to = 0;
  s.next_listed = 0;
  s.search_cached = false;
}

// Takes the reader's next block of whole stored lines, and lists where the pattern may stand in
// it in the same pass as the search for a 0x1A, which ends the file: the block then ends before
// the line that holds it, which the reader delivers up to the 0x1A. Returns false when it has no
// whole line (a line longer than a block, or the end of the file): that line comes piece by piece.
bool next_block(TextSearch& s) {
  drop_block(s);
  s.block_base = reader_tell(s.manual);
  s.block = reader_unsearched_lines(s.manual);
  const BlockCandidates listed =
      list_candidates(s.filter, s.wrap_ends, s.block.data, s.block.size, s.candidates, kMaxListed);
  s.listed_to = listed.listed_to;
  s.next_listed = 0;
  if (listed.ctrl_z != kNone) {
    const char* lf = find_last_byte(s.block.data, '\n', listed.ctrl_z);
    const size_t line = lf ? static_cast<size_t>(lf - s.block.data) + 1 : 0;
    reader_end_at(s.manual, s.block.data + line, s.block.data + listed.ctrl_z);
    s.block.size = line;
    while (!s.candidates.empty() && s.candidates.back() >= line) s.candidates.pop_back();
    s.listed_to = std::min(s.listed_to, line);
  }
  return s.block.size > 0;
}

// Makes |offset| the next byte to read, as read_page's seek does. Returns false for a position
// that cannot be sought.
bool move_to(TextSearch& s, int64_t offset) {
  const auto in_block = [&] {
    return s.block.size > 0 && offset >= s.block_base && offset <= s.block_base + static_cast<int64_t>(s.block.size);
  };
  if (in_block()) {
    s.cursor = static_cast<size_t>(offset - s.block_base);
    return true;
  }
  // Reading on from where the reader stands delivers what a seek to that position would.
  if (s.block.size == 0 && offset == reader_tell(s.manual)) return true;
  // So do the blocks that follow, up to the first one that holds the position, as long as none
  // is missing: a Ctrl-Z, which ends what the reader delivers, stands after all of them.
  const int64_t block_end = s.block_base + static_cast<int64_t>(s.block.size);
  if (s.block.size > 0 && offset > block_end && offset - block_end <= kReadOnMax) {
    while (next_block(s)) {
      if (in_block()) {
        s.cursor = static_cast<size_t>(offset - s.block_base);
        return true;
      }
      if (offset < s.block_base) break;
    }
  }
  drop_block(s);
  s.in_long_line = false;
  return reader_seek(s.manual, offset);
}

// The first place at or after |from| of the block where the pattern may begin, or kNone.
size_t next_candidate(TextSearch& s, size_t from) {
  if (from < s.listed_to) {
    const std::vector<uint32_t>& listed = s.candidates;
    size_t i = s.next_listed;  // entries mostly ask in order, a little further each time
    if (i > listed.size() || (i > 0 && listed[i - 1] >= from)) i = 0;
    if (i < listed.size() && listed[i] < from)
      i = static_cast<size_t>(std::lower_bound(listed.begin() + static_cast<ptrdiff_t>(i), listed.end(), from) -
                              listed.begin());
    s.next_listed = i;
    if (i < listed.size()) return listed[i];
    if (s.listed_to == s.block.size) return kNone;
    from = s.listed_to;
  }
  if (s.search_cached && from >= s.searched_from && (s.found_at == kNone || from <= s.found_at)) return s.found_at;
  s.found_at = find_candidate(s.filter, s.block.data, from, s.block.size);
  if (s.wrap_ends.active) s.found_at = std::min(s.found_at, find_wrap_candidate(s.wrap_ends, s.block.data, from, s.block.size));
  s.searched_from = from;
  s.search_cached = true;
  return s.found_at;
}

// The stored position that no piece of the entry of |line_count| pieces at |offset| reaches;
// the largest position for an entry that would reach past it (an offset near the largest).
int64_t entry_reach(int64_t offset, int32_t line_count) {
  const int64_t span = static_cast<int64_t>(line_count) * static_cast<int64_t>(kPieceMax + 1);
  return span > std::numeric_limits<int64_t>::max() - offset ? std::numeric_limits<int64_t>::max() : offset + span;
}

// Where a search for the pattern stands within one entry.
struct EntryState {
  int64_t left;      // pieces of the entry not read yet
  int64_t reach;     // the stored position that no piece of the entry reaches: each piece ends
                     // within kPieceMax + 1 stored bytes (a CR LF delivered as one '\n')
  bool searching;    // the pattern may still be found: the entry does not hold it yet
  bool gap = false;  // pieces were dropped since the last printed one
  bool gap_text = false;  // one of them held more than blanks: a page break, not a paragraph
};

// Ends the printed line at a '\n' of the printed text: the open line, or an empty one, which
// only an empty core can match. An empty line ends the matches waiting at a wrap, unless it is
// a page break's (|page_break|), which they pass over.
void end_line(TextSearch& s, EntryState& e, bool page_break = false) {
  if (!s.line.open) {
    if (!page_break) matcher_end_wraps(s.line);
    if (!s.pattern->core.empty()) return;
  }
  if (matcher_finish(s.line, *s.pattern)) e.searching = false;
}

// Takes one delivered piece of the entry as the printed text shows it.
void take_piece(TextSearch& s, EntryState& e, std::string_view piece) {
  --e.left;
  switch (show_piece(*s.rules, e.gap, piece)) {
    case PieceShown::kDropped:
      e.gap_text = e.gap_text || piece_holds_text(piece);
      return;
    case PieceShown::kShownAfterGap:
      end_line(s, e, e.gap_text);
      e.gap_text = false;
      break;
    case PieceShown::kShown:
      break;
  }
  const bool line_end = piece.back() == '\n';
  matcher_feed(s.line, *s.pattern, line_end ? piece.substr(0, piece.size() - 1) : piece);
  if (s.line.decided && s.line.holds) e.searching = false;
  if (line_end) end_line(s, e);
}

// The piece data[at, at + n) of a stored line as delivered: a CR LF at its end as one '\n'.
std::string_view delivered_piece(TextSearch& s, size_t at, size_t n, bool crlf_end) {
  if (!crlf_end) return {s.block.data + at, n};
  if (s.piece.size() < kPieceMax) s.piece.resize(kPieceMax);
  char* copy = s.piece.data();
  memcpy(copy, s.block.data + at, n - 1);
  copy[n - 1] = '\n';
  return {copy, n};
}

// Takes the pieces of the stored line block[start, end) (its LF included) that belong to the
// entry, up to the one that shows the pattern, through the line matcher: for patterns that an
// empty line may hold, which the matcher sees. Returns where the pieces taken end.
size_t take_stored_line(TextSearch& s, EntryState& e, size_t start, size_t end) {
  const bool crlf = end - start >= 2 && s.block.data[end - 2] == '\r';
  const size_t delivered_end = end - (crlf ? 1 : 0);  // a CR LF is delivered as one '\n'
  size_t at = start;
  while (at < delivered_end && e.left > 0 && e.searching) {
    const size_t n = std::min(kPieceMax, delivered_end - at);
    const bool last = at + n == delivered_end;
    take_piece(s, e, delivered_piece(s, at, n, last && crlf));
    at = last ? end : at + n;
  }
  return at;
}

// The same for a pattern with a core: each printed line of the stored line is a run of its
// bytes (the printed pieces between two dropped ones, the line end left out), tested whole in
// the block where it stands. |hit| is the first place at or after |start| where the core may
// begin. A line still open when the entry ends is ended by the page's last line end.
size_t take_stored_line_whole(TextSearch& s, EntryState& e, size_t start, size_t end, size_t hit) {
  const char* data = s.block.data;
  const bool crlf = end - start >= 2 && data[end - 2] == '\r';
  const size_t delivered_end = end - (crlf ? 1 : 0);
  const size_t text_end = delivered_end - 1;  // the line without its line end
  size_t open = kNone;                        // where the printed line being gathered begins
  const auto test = [&](size_t from, size_t to) {
    const std::string_view line(data + from, to - from);
    if (e.searching && line_holds_from(*s.pattern, line, hit > from ? hit - from : 0)) e.searching = false;
    // A line of one piece, ended by its LF: a match may begin at its end and run on over the
    // wrap, which its last bytes tell at once for most lines.
    if (e.searching && s.pattern->wraps && wrap_end_may_begin(s.wrap_ends, data, s.block.size, end - 1) &&
        wrap_take_line(s.line.wait, *s.pattern, wrap_line_of(*s.pattern, line, s.wrap_starts)))
      e.searching = false;
  };
  size_t at = start;
  while (at < delivered_end && e.left > 0) {
    const size_t n = std::min(kPieceMax, delivered_end - at);
    const bool last = at + n == delivered_end;
    --e.left;
    const std::string_view piece = delivered_piece(s, at, n, last && crlf);
    const PieceShown shown = show_piece(*s.rules, e.gap, piece);
    e.gap_text = shown == PieceShown::kDropped && (e.gap_text || piece_holds_text(piece));
    if (shown != PieceShown::kShown && open != kNone) {
      test(open, at);
      open = kNone;
    }
    if (shown != PieceShown::kDropped) {
      if (open == kNone) open = at;
      if (last) {
        test(open, text_end);
        open = kNone;
      }
    }
    at = last ? end : at + n;
  }
  if (open != kNone) test(open, at);
  return at;
}

// Searches the block's whole lines from the cursor: pieces before a place where the pattern may
// stand are counted, and the line of that place is taken piece by piece. An entry whose
// remaining pieces all lie in the block without such a place among them is decided at once,
// without counting them.
void search_block(TextSearch& s, EntryState& e) {
  const char* data = s.block.data;
  const bool all_in_block = e.reach <= s.block_base + static_cast<int64_t>(s.block.size);
  if (!e.searching) {
    if (all_in_block) {
      e.left = 0;
      return;
    }
    const PiecesPassed passed = advance_pieces(data, s.cursor, s.block.size, e.left);
    e.left -= passed.count;
    s.cursor = passed.next;
    return;
  }
  if (s.line.open || !s.line.wait.at.empty()) {
    // A match may run on from the printed line before, or that line is not ended yet: the
    // next stored line is taken piece by piece.
    const char* lf = static_cast<const char*>(memchr(data + s.cursor, '\n', s.block.size - s.cursor));
    s.cursor = take_stored_line(s, e, s.cursor, static_cast<size_t>(lf - data) + 1);
    return;
  }
  const size_t hit = next_candidate(s, s.cursor);
  if (all_in_block && (hit == kNone || s.block_base + static_cast<int64_t>(hit) >= e.reach)) {
    e.left = 0;
    return;
  }
  size_t line_start = s.block.size;
  if (hit != kNone) {
    const char* lf = find_last_byte(data + s.cursor, '\n', hit - s.cursor);
    line_start = lf ? static_cast<size_t>(lf - data) + 1 : s.cursor;
  }
  const PiecesPassed passed = advance_pieces(data, s.cursor, line_start, e.left);
  e.left -= passed.count;
  s.cursor = passed.next;
  if (hit == kNone || e.left == 0) return;
  const char* lf = static_cast<const char*>(memchr(data + hit, '\n', s.block.size - hit));
  const size_t line_end = static_cast<size_t>(lf - data) + 1;
  // A line of more pieces, one of which may end a printed line that wraps, goes through the
  // matcher for a pattern that wraps: it keeps what the next printed line needs.
  const bool one_piece = line_end - s.cursor <= kPieceMax;
  s.cursor = s.filter.every_line || (s.pattern->wraps && !one_piece)
                 ? take_stored_line(s, e, s.cursor, line_end)
                 : take_stored_line_whole(s, e, s.cursor, line_end, hit);
}

}  // namespace

EntryText text_search_entry(TextSearch& s, int64_t offset, int32_t line_count) {
  if (!s.opened) {
    if (s.shared_fd >= 0) {
      reader_attach(s.manual, s.shared_fd);
    } else if (!reader_open(s.manual, s.manual_path)) {
      s.receiver->problem(make_problem(ProblemKind::kManualOpen, s.manual_path));
      return EntryText::kUnreadable;
    }
    s.opened = true;
    drop_block(s);
    s.in_long_line = false;
  }
  if (!move_to(s, offset)) {
    s.receiver->problem(make_problem(ProblemKind::kManualSeek, s.manual_path));
    return EntryText::kUnreadable;
  }
  EntryState e{line_count, entry_reach(offset, line_count), !s.every_entry && !s.no_entry};
  while (e.left > 0) {
    if (s.in_long_line) {
      std::string_view piece = reader_next(s.manual, kPieceMax);
      if (piece.empty()) break;
      if (piece.back() == '\n') s.in_long_line = false;
      if (e.searching) {
        take_piece(s, e, piece);
      } else {
        --e.left;
      }
      continue;
    }
    if (s.cursor == s.block.size) {
      // No whole line within a block, or the last line of the file: it comes piece by piece.
      if (!next_block(s)) s.in_long_line = true;
      continue;
    }
    search_block(s, e);
  }
  if (e.left > 0) {
    matcher_reset(s.line);
    s.receiver->problem(make_problem(ProblemKind::kManualRead, s.manual_path));
    return EntryText::kUnreadable;
  }
  // The empty line that closes every page; no wrap runs on past the entry's end.
  if (e.searching) end_line(s, e);
  matcher_reset(s.line);
  return !e.searching && !s.no_entry ? EntryText::kHolds : EntryText::kLacks;
}

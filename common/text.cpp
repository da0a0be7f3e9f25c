// Blanks, line-end trimming, marker lines, ASCII folding, character-aligned search and the
// names of Shift-JIS.
#include "common/text.h"

#include "base/ascii.h"

#include <cstdint>
#include <cstring>

std::string_view trim_line_end(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_marker_line(std::string_view line, std::string_view marker) {
  return trim_line_end(line) == marker;
}

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// The eight ASCII bytes of |word| with a-z upper-cased. Each byte is below 0x80, so the sums
// never carry into the next byte: bit 7 of a byte says whether it is >= 'a', and not > 'z'.
uint64_t fold_ascii_word(uint64_t word) {
  uint64_t at_least_a = word + (0x80 - 'a') * kEachByte;
  uint64_t above_z = word + (0x80 - 'z' - 1) * kEachByte;
  uint64_t lower = at_least_a & ~above_z & kHighBits;
  return word ^ (lower >> 2);  // 0x80 >> 2 is 0x20, the case bit
}

// Whether any of the eight bytes of |word| is an ASCII a-z.
bool has_ascii_lower(uint64_t word) {
  uint64_t low = word & ~kHighBits;  // the low seven bits of each byte: the sums never carry
  uint64_t at_least_a = low + (0x80 - 'a') * kEachByte;
  uint64_t above_z = low + (0x80 - 'z' - 1) * kEachByte;
  return (at_least_a & ~above_z & ~word & kHighBits) != 0;
}

// The length of the part of the text that ends with its last byte in a-z: nothing after it
// can change, so the walk can stop there (Japanese descriptions often hold no letter at all).
size_t end_of_letters(const char* text, size_t size) {
  size_t end = 0;
  size_t i = 0;
  for (uint64_t word; size - i >= sizeof word; i += sizeof word) {
    memcpy(&word, text + i, sizeof word);
    if (has_ascii_lower(word)) end = i + sizeof word;
  }
  for (; i < size; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') end = i + 1;
  return end;
}

}  // namespace

// Eight bytes at a time: the folding microbenchmark (BM_IndexScanMemoryFolded) runs about a
// sixth faster so than with one byte at a time.
void fold_upper(char* text, size_t size) {
  size = end_of_letters(text, size);
  for (size_t i = 0; i < size;) {
    // Eight bytes below 0x80 from a character start hold no lead byte, so each of them is a
    // character of its own and the eight can be folded at once.
    uint64_t word;
    if (size - i >= sizeof word) {
      memcpy(&word, text + i, sizeof word);
      if ((word & kHighBits) == 0) {
        word = fold_ascii_word(word);
        memcpy(text + i, &word, sizeof word);
        i += sizeof word;
        continue;
      }
    }
    // Otherwise the characters that begin in the next eight bytes, one at a time.
    for (size_t stop = size - i > sizeof word ? i + sizeof word : size; i < stop;) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (is_sjis_lead(c)) {
        i += (i + 1 < size && is_sjis_trail(static_cast<unsigned char>(text[i + 1]))) ? 2 : 1;
        continue;
      }
      text[i] = ascii_upper(text[i]);
      ++i;
    }
  }
}

size_t find_at_char(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (pattern.size() > text.size()) return std::string_view::npos;
  // The texts are short (one field of one line), so a memchr for the pattern's first byte and
  // a compare of the rest beat memmem, whose set-up costs more than the search.
  const char* data = text.data();
  const size_t last_start = text.size() - pattern.size();
  size_t pos = 0;  // a character start, walked from the first byte
  for (size_t at = 0; at <= last_start; ++at) {
    const void* hit = memchr(data + at, pattern[0], last_start - at + 1);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    if (data[at + pattern.size() - 1] != pattern.back() ||
        memcmp(data + at + 1, pattern.data() + 1, pattern.size() - 1) != 0)
      continue;
    while (pos < at) pos += sjis_char_length(text, pos);
    if (pos == at) return at;
    // The candidate began on a trail byte; go on after it.
  }
  return std::string_view::npos;
}

bool codeset_is_sjis(std::string_view codeset) {
  for (std::string_view name : {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "SHIFT-JIS"})
    if (equal_ignoring_ascii_case(codeset, name)) return true;
  return false;
}

const char* find_last_byte(const char* data, char byte, size_t size) {
#if defined(__GLIBC__) || defined(__linux__)
  return static_cast<const char*>(memrchr(data, byte, size));
#else
  while (size > 0)
    if (data[--size] == byte) return data + size;
  return nullptr;
#endif
}

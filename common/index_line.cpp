// Index lines: "position count : names - description", taken apart and written.
#include "common/index_line.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <system_error>

#include "common/text.h"

namespace {

constexpr size_t kOffsetWidth = 7;  // least columns of an index line's position
constexpr size_t kCountWidth = 4;   // least columns of its line count

// Columns that put_number fills with blanks before it writes the digits.
constexpr size_t kPadMax = 8;

// Writes |value| (not negative) in decimal at |out|, right-aligned in at least |width| columns
// (at most 19, the digits of the largest value), and returns the end of what it wrote. |out|
// has room for at least kPadMax bytes.
//
// Two digits per step from a table and the usual padding in one store: against std::to_chars
// into a buffer copied into place, this takes about 40% fewer instructions per number, which is
// some 6% of a whole build's instructions, and as much of its time, on the bench generator's
// manual (two numbers per entry, an entry every 1100 bytes).
char* put_number(char* out, int64_t value, size_t width) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000};  // 10 to the power of its index
  uint64_t rest = static_cast<uint64_t>(value);
  size_t columns = width;  // grows to the number of digits when there are more
  while (columns < std::size(kPowers) && rest >= kPowers[columns]) ++columns;
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* end = out + columns;
  memset(out, ' ', kPadMax);  // the usual columns in one store; the digits overwrite its end
  char* p = end;
  for (; rest >= 100; rest /= 100) {
    p -= 2;
    memcpy(p, kPairs + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    p -= 2;
    memcpy(p, kPairs + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  for (char* pad = out + kPadMax; pad < p; ++pad) *pad = ' ';
  return end;
}

// Reads digits at |pos| into |value|, which must be followed by a space. Advances |pos| past
// the digits. Returns false for no digits, an overflow or another byte after them.
template <typename Int>
bool read_number(std::string_view line, size_t& pos, Int& value) {
  // from_chars would take a leading '-' as well: only a digit may begin the number.
  if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
  const char* end = line.data() + line.size();
  Int v = 0;
  const auto [next, error] = std::from_chars(line.data() + pos, end, v);
  if (error != std::errc() || next == end || *next != ' ') return false;
  pos = static_cast<size_t>(next - line.data());
  value = v;
  return true;
}

}  // namespace

bool split_index_line(std::string_view line, IndexEntry& entry) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  size_t dash = line.find('-', colon + 1);
  if (dash == std::string_view::npos) return false;
  entry.names = line.substr(colon + 1, dash - colon - 1);
  entry.description = dash + 2 <= line.size() ? line.substr(dash + 2) : std::string_view();
  return true;
}

bool parse_index_numbers(std::string_view line, IndexEntry& entry) {
  size_t pos = skip_blanks(line, 0);
  int64_t offset = 0;
  int32_t count = 0;
  if (!read_number(line, pos, offset)) return false;
  pos = skip_blanks(line, pos);
  if (!read_number(line, pos, count)) return false;
  entry.offset = offset;
  entry.line_count = count;
  return true;
}

namespace {

// Digits that a position or a line count may have for read_short_number: no more digits than
// that can overflow it.
constexpr int kShortNumberDigits = 9;

// Reads the digits at |pos| of |piece| that a blank follows, at most kShortNumberDigits of them,
// into |value| and moves past them. Returns false for anything else, which parse_index_numbers
// then reads.
inline bool read_short_number(std::string_view piece, size_t& pos, int64_t& value) {
  int64_t v = 0;
  size_t p = pos;
  for (; p < piece.size() && p - pos < kShortNumberDigits && piece[p] >= '0' && piece[p] <= '9'; ++p)
    v = v * 10 + (piece[p] - '0');
  if (p == pos || p >= piece.size() || piece[p] != ' ') return false;
  value = v;
  pos = p;
  return true;
}

}  // namespace

// The usual lines (spaces, then numbers of a few digits) are read in one pass over their start,
// the rest by split_index_line and parse_index_numbers, the plain twin that the fuzz target
// holds this to.
bool split_whole_index_line(std::string_view piece, IndexEntry& entry) {
  size_t pos = 0;
  while (pos < piece.size() && piece[pos] == ' ') ++pos;
  int64_t offset = 0, count = 0;
  bool short_numbers = read_short_number(piece, pos, offset);
  if (short_numbers) {
    while (pos < piece.size() && piece[pos] == ' ') ++pos;
    short_numbers = read_short_number(piece, pos, count);
  }
  if (short_numbers) {
    // The bytes read hold no ':', so the first one of the piece is the first one after them,
    // most often after a blank or two.
    size_t colon = pos;
    while (colon < piece.size() && piece[colon] == ' ') ++colon;
    if (colon == piece.size() || piece[colon] != ':') colon = piece.find(':', colon);
    if (colon == std::string_view::npos) return false;
    const size_t dash = piece.find('-', colon + 1);
    if (dash == std::string_view::npos) return false;
    entry.names = piece.substr(colon + 1, dash - colon - 1);
    entry.description = dash + 2 <= piece.size() ? piece.substr(dash + 2) : std::string_view();
    entry.offset = offset;
    entry.line_count = static_cast<int32_t>(count);
    return true;
  }
  return split_index_line(piece, entry) && parse_index_numbers(piece, entry);
}

size_t put_index_line(char* line, size_t max, int64_t offset, int32_t line_count, std::string_view names,
                      std::string_view description) {
  char* end = put_number(line, offset, kOffsetWidth);
  *end++ = ' ';
  end = put_number(end, line_count, kCountWidth);
  memcpy(end, " : ", 3);
  end += 3;
  const size_t head = static_cast<size_t>(end - line);
  if (head + names.size() + 2 + description.size() > max) return 0;
  memcpy(end, names.data(), names.size());
  end += names.size();
  memcpy(end, "- ", 2);
  end += 2;
  memcpy(end, description.data(), description.size());
  end += description.size();
  return static_cast<size_t>(end - line);
}

std::string format_index_line(int64_t offset, int32_t line_count, std::string_view names,
                              std::string_view description) {
  const size_t max = kIndexLineHeadMax + names.size() + 2 + description.size();
  std::string line(max, '\0');
  line.resize(put_index_line(line.data(), max, offset, line_count, names, description));
  line.push_back('\n');
  return line;
}

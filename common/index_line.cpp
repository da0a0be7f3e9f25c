// Index lines: "position count : names - description".
#include "common/index_line.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "common/text.h"

namespace {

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

std::string format_index_line(int64_t offset, int32_t line_count, std::string_view names,
                              std::string_view description) {
  char numbers[48];
  int n = snprintf(numbers, sizeof numbers, "%7" PRId64 " %4" PRId32 " : ", offset, line_count);
  std::string line(numbers, static_cast<size_t>(n));
  line.reserve(line.size() + names.size() + description.size() + 3);
  line.append(names);
  line.append("- ");
  line.append(description);
  line.push_back('\n');
  return line;
}

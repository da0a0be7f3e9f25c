// The syntax of one line of an index list: taking it apart, reading its numbers, writing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"

/// One index line taken apart. The text fields point into the line they were taken from.
struct IndexEntry {
  int64_t offset = 0;            // stored position of the entry's first line in the manual text
  int32_t line_count = 0;        // line pieces of the manual text that make up the entry
  std::string_view names;        // from the byte after the first ':' up to the first '-' after it
  std::string_view description;  // from the second byte after that '-' to the end of the piece
};

/// Finds the names field and the description of |line| (a piece as read, '\n' included).
/// Returns false when the line has no ':' or no '-' after its first ':'.
bool split_index_line(std::string_view line, IndexEntry& entry);

/// Reads the offset and line count from the start of |line|. Returns false when a number has no
/// digits, does not fit its type, or is not followed by a space.
bool parse_index_numbers(std::string_view line, IndexEntry& entry);

/// Takes |line| apart wholly, as split_index_line and then parse_index_numbers do, with the
/// same result and fields; a fast path for the lines mkmdf writes, for scans that read every
/// line (text mode).
bool split_whole_index_line(std::string_view line, IndexEntry& entry);

/// Bytes of an index line up to its names field at most: a 19-digit position, a 10-digit line
/// count, and the blanks and ':' around them.
inline constexpr size_t kIndexLineHeadMax = 19 + 1 + 10 + 3;

/// Writes at |line| the index line "%7ld %4d : %s- %s" of an entry, without its line end: its
/// position (not negative), line count (not negative), names field (ending in a blank) and
/// description. |line| has room for |max| bytes and for kIndexLineHeadMax at least. Returns
/// the line's length, or 0 (having written only its numbers) when it would be longer than |max|.
size_t put_index_line(char* line, size_t max, int64_t offset, int32_t line_count, std::string_view names,
                      std::string_view description);

/// The index line of put_index_line with its line end, of any length, as a string.
std::string format_index_line(int64_t offset, int32_t line_count, std::string_view names,
                              std::string_view description);

/// Calls |each| with the position and size of each name of the names field |field|, in order:
/// the runs between blanks (space, tab, the ideographic space 0x81 0x40) and commas, a
/// double-byte character walked whole, so that its second byte separates nothing.
template <typename Each>
void for_each_name(std::string_view field, Each each) {
  // The bytes that need a second look are found through a table: the others are name bytes.
  static constexpr auto kLook = [] {
    struct Table {
      bool look[256] = {};
    } table;
    for (unsigned char c : {' ', '\t', ',', '\n'}) table.look[c] = true;
    for (int c = 0x80; c < 0x100; ++c) table.look[c] = true;
    return table;
  }();
  const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(field.data());
  const size_t n = field.size();
  size_t start = 0, pos = 0;
  while (pos < n) {
    while (pos < n && !kLook.look[bytes[pos]]) ++pos;
    if (pos == n) break;
    const unsigned char c = bytes[pos];
    size_t separator = 0;
    if (c < 0x80)
      separator = 1;
    else if (c == 0x81 && pos + 1 < n && bytes[pos + 1] == 0x40)
      separator = 2;
    if (separator == 0) {
      pos += sjis_char_length(field, pos);
      continue;
    }
    if (pos > start) each(start, pos - start);
    pos += separator;
    start = pos;
  }
  if (n > start) each(start, n - start);
}

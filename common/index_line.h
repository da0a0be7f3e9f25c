// The syntax of one line of an index list: taking it apart, reading its numbers, writing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

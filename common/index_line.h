// The syntax of one line of an index list: taking it apart, reading its numbers, writing it.
#pragma once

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

/// The index line "%7ld %4d : %s- %s\n" for an entry; |names| ends in a blank.
std::string format_index_line(int64_t offset, int32_t line_count, std::string_view names,
                              std::string_view description);

// The text conventions shared by index files and manual texts: blanks, line ends, marker lines,
// the Shift-JIS character walk and the names of Shift-JIS, and the byte searches over them. All
// texts are byte strings; a NUL byte is an ordinary byte.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/ascii.h"  // equal_ignoring_ascii_case, ascii_upper

/// The first position at or after |pos| that does not begin a blank (space, tab, or the
/// ideographic space 0x81 0x40); |text.size()| when only blanks follow.
inline size_t skip_blanks(std::string_view text, size_t pos = 0) {
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || c == '\t') {
      ++pos;
    } else if (c == 0x81 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x40) {
      pos += 2;
    } else {
      break;
    }
  }
  return pos;
}

/// |text| without one trailing '\n' and then without any trailing spaces and tabs.
std::string_view trim_line_end(std::string_view text);

/// Whether |line|, after trim_line_end, is exactly |marker|.
bool is_marker_line(std::string_view line, std::string_view marker);

/// Whether |c| is a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC).
inline bool is_sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

/// Whether |c| can follow a lead byte as the second byte of a double-byte character.
inline bool is_sjis_trail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

/// The byte length (1 or 2) of the character that begins at |pos| of |text|.
inline size_t sjis_char_length(std::string_view text, size_t pos) {
  return (is_sjis_lead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
          is_sjis_trail(static_cast<unsigned char>(text[pos + 1])))
             ? 2
             : 1;
}

/// The most parameter bytes (0x30-0x3F) between "ESC [" and "m" of an SGR sequence that shows
/// as a style (varek lets it through to a terminal, varek-web makes it a style).
inline constexpr size_t kMaxSgrParameters = 64;

/// The size of the complete SGR sequence (ESC '[', at most kMaxSgrParameters bytes from
/// 0x30-0x3F, 'm') that begins at |pos| of |text|, or 0 when none begins there.
inline size_t sgr_length(std::string_view text, size_t pos) {
  if (pos + 1 >= text.size() || text[pos] != '\x1B' || text[pos + 1] != '[') return 0;
  size_t end = pos + 2;
  while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3F && end - pos - 2 < kMaxSgrParameters) ++end;
  return end < text.size() && text[end] == 'm' ? end + 1 - pos : 0;
}

/// Upper-cases the ASCII letters of |text| in place, leaving double-byte characters whole.
void fold_upper(char* text, size_t size);

/// Whether |codeset|, a character set name as the locale reports it, names Shift-JIS (SHIFT_JIS,
/// SHIFT-JIS, SJIS, CP932, WINDOWS-31J, in any ASCII letter case): the manuals' own bytes.
bool codeset_is_sjis(std::string_view codeset);

/// The last byte equal to |byte| in data[0, size), or nullptr when there is none: the C
/// library's memrchr where it has one. Out of line: inlined, it costs the index scan's loop
/// 3% more instructions.
const char* find_last_byte(const char* data, char byte, size_t size);

/// The position of the first occurrence of |pattern| in |text| that begins at the start of a
/// character (the text walked from its first byte); npos when there is none. An empty pattern
/// occurs at 0.
size_t find_at_char(std::string_view text, std::string_view pattern);

/// The marker lines of an index file.
inline constexpr std::string_view kSkipDataMarker = "# SKIP DATA";
inline constexpr std::string_view kIndexListMarker = "# INDEX LIST";
inline constexpr std::string_view kBlankOnlyMarker = "$BLANK_ONLY";
inline constexpr std::string_view kPageNumberMarker = "$PAGE_NUMBER";

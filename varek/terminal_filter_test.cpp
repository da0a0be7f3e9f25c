#include "varek/terminal_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string input, expected, why;
};

// The whole of |input| through a fresh filter, in pieces of |piece| bytes (all at once for 0).
std::string filtered(const std::string& input, size_t piece = 0, bool marks_c1 = false) {
  TerminalFilter filter;
  filter.marks_c1 = marks_c1;
  std::string out;
  if (piece == 0) piece = input.size() + 1;
  for (size_t pos = 0; pos < input.size(); pos += piece) filter_for_terminal(filter, input.substr(pos, piece), out);
  finish_for_terminal(filter, out);
  return out;
}

// Checks every case all at once and in pieces of every size: the state carries across pieces.
void check(const std::vector<Case>& cases, bool marks_c1) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(filtered(c.input, 0, marks_c1), c.expected);
    for (size_t piece = 1; piece <= c.input.size(); ++piece) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(filtered(c.input, piece, marks_c1), c.expected);
    }
  }
}

}  // namespace

TEST(TerminalFilter, WhatPassesAndWhatShowsInCarets) {
  const std::string params64(64, '1'), params65(65, '1');
  const std::vector<Case> cases = {
      {"plain text", "plain text", "printable ASCII"},
      {"a\tb\nc", "a\tb\nc", "tab and LF pass"},
      {"\x83\x41\x81\x40\xa0\xff", "\x83\x41\x81\x40\xa0\xff", "bytes from 0x80 up but C1 ones"},
      {"over\rwrite", "over^Mwrite", "a lone CR cannot overwrite the line"},
      {std::string("a\0b", 3), "a^@b", "NUL"},
      {"\x07\x08\x0b\x0c\x1f\x7f", "^G^H^K^L^_^?", "bell, backspace, VT, FF, 0x1F, DEL"},
      {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m", "SGR colour sequences pass"},
      {"\x1b[m", "\x1b[m", "SGR without parameters"},
      {"\x1b[" + params64 + "m", "\x1b[" + params64 + "m", "the most parameters that pass"},
      {"\x1b[" + params65 + "m", "^[[" + params65 + "m", "one parameter too many"},
      {"\x1b]0;title\x07", "^[]0;title^G", "setting the window title"},
      {"\x1b]52;c;cm0gLXJm\x1b\\", "^[]52;c;cm0gLXJm^[\\", "writing the clipboard (OSC 52)"},
      {"\x1b[2J\x1b[10;20H", "^[[2J^[[10;20H", "erasing the screen, moving the cursor"},
      {"\x1b[1 q", "^[[1 q", "an intermediate byte is no parameter"},
      {"\x1b\x1b[1m", "^[\x1b[1m", "an ESC ends the sequence before it"},
      {"\x1b[1\x1b[2m", "^[[1\x1b[2m", "an ESC among the parameters"},
      {"\x1b[1\rm", "^[[1^Mm", "a control byte among the parameters"},
      {"\x1b" "c", "^[c", "ESC c resets the terminal"},
      {"end\x1b", "end^[", "an ESC at the end"},
      {"end\x1b[12", "end^[[12", "a sequence cut off at the end"},
  };
  check(cases, false);
  check(cases, true);  // raw Shift-JIS: the same, as these hold no C1 byte
}

// Raw Shift-JIS on a terminal, walked by characters from the first byte: a byte 0x80-0x9F that
// is no part of a double-byte character would be a C1 control to a terminal that obeys 8-bit
// controls.
TEST(TerminalFilter, C1BytesOfRawShiftJis) {
  const std::vector<Case> cases = {
      {"\x9b" "2J", "?2J", "CSI: erasing the screen"},
      {"\x9d" "0;T\x07", "?0;T^G", "OSC: setting the window title"},
      {"\x80 \x85 \xa0\xfd\xff", "? ? \xa0\xfd\xff", "only 0x80-0x9F of the one-byte characters"},
      {"\x83\x41\x81\x9b\x9f\xfc\xe0\x80", "\x83\x41\x81\x9b\x9f\xfc\xe0\x80",
       "double-byte characters pass, trail bytes from 0x80 to 0x9F too"},
      {"\x9b\x9b\x9b", "\x9b\x9b?", "a lead byte with its trail, then a lone lead byte"},
      {"ab\x9b", "ab?", "a lead byte 0x81-0x9F at the end"},
      {"ab\xe0", "ab\xe0", "a lead byte 0xE0-0xFC at the end"},
      {"\x81\x7f\x9b\n\x9b\x1b[1m", "?^??\n?\x1b[1m", "a lead byte before a byte that is no trail"},
      {"\xe0\x30\xe0\x7f", "\xe0" "0\xe0^?", "a lead byte 0xE0-0xFC before no trail byte"},
      {"\x1b[1\x9b" "2J", "^[[1?2J", "a C1 byte that cuts an SGR sequence short"},
      {"\x1b[1\x9bm", "^[[1\x9bm", "a double-byte character that cuts it short"},
  };
  check(cases, true);
  // Where the output is converted, the conversion makes them '?' and the filter leaves them.
  check({{"\x9b" "2J\x83\x41\x80\xff\x9b", "\x9b" "2J\x83\x41\x80\xff\x9b", "converted later"}}, false);
}

#include "varek/terminal_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string input, expected, why;
};

// The whole of |input| through a fresh filter, in pieces of |piece| bytes (all at once for 0).
std::string filtered(const std::string& input, size_t piece, C1Walk walk) {
  TerminalFilter filter;
  filter.walk = walk;
  std::string out;
  if (piece == 0) piece = input.size() + 1;
  for (size_t pos = 0; pos < input.size(); pos += piece) filter_for_terminal(filter, input.substr(pos, piece), out);
  finish_for_terminal(filter, out);
  return out;
}

// Checks every case all at once and in pieces of every size: the state carries across pieces.
void check(const std::vector<Case>& cases, C1Walk walk) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(filtered(c.input, 0, walk), c.expected);
    for (size_t piece = 1; piece <= c.input.size(); ++piece) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(filtered(c.input, piece, walk), c.expected);
    }
  }
}

}  // namespace

TEST(TerminalFilter, WhatPassesAndWhatShowsInCarets) {
  const std::string params64(64, '1'), params65(65, '1');
  const std::vector<Case> cases = {
      {"plain text", "plain text", "printable ASCII"},
      {"a\tb\nc", "a\tb\nc", "tab and LF pass"},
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
  // The same however C1 controls are walked, as these hold none.
  for (C1Walk walk : {C1Walk::kNone, C1Walk::kShiftJis, C1Walk::kUtf8, C1Walk::kEvery}) check(cases, walk);
}

// Raw Shift-JIS on a terminal, walked by characters from the first byte: a byte 0x80-0x9F that
// is no part of a double-byte character would be a C1 control to a terminal that obeys 8-bit
// controls.
TEST(TerminalFilter, C1BytesOfRawShiftJis) {
  const std::vector<Case> cases = {
      {"\x83\x41\x81\x40\xa0\xff", "\x83\x41\x81\x40\xa0\xff", "bytes from 0x80 up but C1 ones"},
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
  check(cases, C1Walk::kShiftJis);
  // Where the output is converted, the conversion makes them '?' and the filter leaves them.
  check({{"\x9b" "2J\x83\x41\x81\x40\x80\xff\x9b", "\x9b" "2J\x83\x41\x81\x40\x80\xff\x9b", "converted later"}},
        C1Walk::kNone);
}

// The host's bytes on a UTF-8 terminal, which reads U+0080-U+009F as C1 controls and may read a
// byte 0x80-0x9F of no character as one too; the continuation bytes of other characters pass.
TEST(TerminalFilter, C1ControlsOfUtf8) {
  const std::vector<Case> cases = {
      {"\xc2\x9b" "2J", "?2J", "U+009B CSI: one '?' for the character"},
      {"a\xc2\x80 \xc2\x9f \xc2\xa0\xc3\xa9", "a? ? \xc2\xa0\xc3\xa9", "U+0080-U+009F only, U+00A0 and up pass"},
      {"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
       "continuation bytes 0x80-0x9F of characters pass"},
      {"\x9b" "2J \x85 \xa0\xff", "?2J ? \xa0\xff", "a raw byte 0x80-0x9F of no character"},
      {"\xe6\x97" "a\xe6\x97", "\xe6?a\xe6?", "a character cut short, inside and at the end"},
      {"\xc0\x9b \xe0\x80\x9b \xed\xa0\x80", "\xc0? \xe0?? \xed\xa0?", "overlong forms and surrogates are no characters"},
      {"\xf4\x90\x80\x80", "\xf4???", "beyond U+10FFFF"},
      {"\xc2\x1b[1m\xc2", "\xc2\x1b[1m\xc2", "an SGR sequence after a lead byte, one at the end"},
      {"\x1b[1\xc2\x9bm", "^[[1?m", "a C1 character that cuts an SGR sequence short"},
  };
  check(cases, C1Walk::kUtf8);
  // Another character set than UTF-8 and Shift-JIS: every byte 0x80-0x9F.
  check({{"\xa4\xa2\x8e\xb1\x9b" "2J\xc2\x9b", "\xa4\xa2?\xb1?2J\xc2?", "byte by byte"}}, C1Walk::kEvery);
}

/*
 * Runs one table of inputs through the filter and compares the bytes that come out. The helper
 * feeds an input to a fresh filter, whole or in pieces, and then finishes it, so held bytes count
 * too. Each case runs whole first, then at every piece size up to its length, against the same
 * expected bytes.
 */
#include "lookup/terminal_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The whole of |input| through a fresh filter, in pieces of |piece| bytes (all at once for 0).
std::string filtered(const std::string& input, size_t piece = 0) {
  TerminalFilter filter;
  std::string out;
  // The added one keeps the step above zero for an empty input; three bytes give a step of 4 and a
  // single call.
  if (piece == 0) piece = input.size() + 1;
  for (size_t pos = 0; pos < input.size(); pos += piece) filter_for_terminal(filter, input.substr(pos, piece), out);
  // Without this, an ESC still held at the end of the input would be missing from the result.
  finish_for_terminal(filter, out);
  return out;
}

}  // namespace

TEST(TerminalFilter, WhatPassesAndWhatShowsInCarets) {
  // The lengths straddle kMaxSgrParameters and must change with it.
  const std::string params64(64, '1'), params65(65, '1');
  struct Case {
    std::string input, expected, why;
  };
  // NUL needs an explicit length, and "\x1b" stands apart from "c" because the escape would take c
  // as a hex digit.
  const std::vector<Case> cases = {
      {"plain text", "plain text", "printable ASCII"},
      {"a\tb\nc", "a\tb\nc", "tab and LF pass"},
      {"\x83\x41\x81\x40\x80\xff\x9b", "\x83\x41\x81\x40\x80\xff\x9b", "bytes from 0x80 up: Shift-JIS"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(filtered(c.input), c.expected);
    // The state carries across pieces: every piece size gives the same bytes.
    for (size_t piece = 1; piece <= c.input.size(); ++piece) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(filtered(c.input, piece), c.expected);
    }
  }
}

// What of a manual's bytes may reach a terminal: tab, LF and SGR colour sequences pass as they
// are, every other control byte shows in caret notation, and, where the bytes reach the terminal
// unconverted, a byte from 0x80 to 0x9F that begins no double-byte character shows as '?' (a C1
// control to a terminal that obeys 8-bit controls), so that a manual cannot move the cursor, set
// the window title or write the clipboard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>


struct TerminalFilter {
  std::string held;         // ESC and what followed it of a sequence that may still turn out to be SGR
  bool marks_c1 = false;    // walk Shift-JIS characters and show one-byte ones 0x80-0x9F as '?'
  unsigned char lead = 0;   // with marks_c1: a lead byte that ended the last piece, else 0
};

/// Appends |bytes| to |out| as they may reach a terminal: tab, LF, bytes from 0x20 up (save
/// 0x7F) and complete SGR sequences as they are, every other byte below 0x20 and 0x7F as '^' and
/// the byte XOR 0x40 (ESC as "^[", CR as "^M"). With marks_c1 the bytes are walked by Shift-JIS
/// characters (a lead byte 0x81-0x9F or 0xE0-0xFC and a trail byte 0x40-0xFC other than 0x7F
/// make one) and a one-byte character from 0x80 to 0x9F shows as '?'. A sequence or a lead byte
/// cut off at the end of |bytes| waits in |filter| for the next call.
void filter_for_terminal(TerminalFilter& filter, std::string_view bytes, std::string& out);

/// Appends what |filter| still holds back, as bytes that turned out to be no SGR sequence or a
/// lead byte without its trail byte, and empties it.
void finish_for_terminal(TerminalFilter& filter, std::string& out);

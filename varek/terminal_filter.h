// What of a manual's bytes and of the host's may reach a terminal: tab, LF and SGR colour
// sequences pass as they are, every other control byte shows in caret notation, and, where the
// bytes reach the terminal unconverted, a C1 control (a byte from 0x80 to 0x9F to a terminal
// that obeys 8-bit controls, U+0080-U+009F to one that reads UTF-8) shows as '?', so that a
// manual or a file name cannot move the cursor, set the window title or write the clipboard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>


/// How the bytes are walked for C1 controls, which show as '?'.
enum class C1Walk : unsigned char {
  kNone,      // not at all: a conversion after the filter makes them '?' itself
  kShiftJis,  // by Shift-JIS characters: a one-byte character from 0x80 to 0x9F
  kUtf8,      // by UTF-8 characters: U+0080-U+009F, and a byte 0x80-0x9F of no character
  kEvery,     // byte by byte, for another character set: every byte from 0x80 to 0x9F
};

struct TerminalFilter {
  std::string held;              // ESC and what followed it of a sequence that may still turn out to be SGR
  C1Walk walk = C1Walk::kNone;   // how C1 controls are found
  unsigned char lead = 0;        // kShiftJis: a lead byte that ended the last piece, else 0
  std::string partial;           // kUtf8: the start of a character that ended the last piece
};

/// Appends |bytes| to |out| as they may reach a terminal: tab, LF, bytes from 0x20 up (save
/// 0x7F) and complete SGR sequences as they are, every other byte below 0x20 and 0x7F as '^' and
/// the byte XOR 0x40 (ESC as "^[", CR as "^M"). The C1 controls that |filter|'s walk finds show
/// as '?': with kShiftJis the bytes are walked by Shift-JIS characters (a lead byte 0x81-0x9F or
/// 0xE0-0xFC and a trail byte 0x40-0xFC other than 0x7F make one); with kUtf8 by well-formed
/// UTF-8 characters, a C1 character showing as one '?'. A sequence, a lead byte or the start of
/// a UTF-8 character cut off at the end of |bytes| waits in |filter| for the next call.
void filter_for_terminal(TerminalFilter& filter, std::string_view bytes, std::string& out);

/// Appends what |filter| still holds back, as bytes that turned out to be no SGR sequence, a
/// lead byte without its trail byte or a UTF-8 character cut short, and empties it.
void finish_for_terminal(TerminalFilter& filter, std::string& out);

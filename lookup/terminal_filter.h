// What of a manual's bytes may reach a terminal: tab, LF and SGR colour sequences pass as they
// are, every other control byte shows in caret notation, so that a manual cannot move the cursor,
// set the window title or write the clipboard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The most parameter bytes (0x30-0x3F) between "ESC [" and "m" of an SGR sequence that passes.
inline constexpr size_t kMaxSgrParameters = 64;

struct TerminalFilter {
  std::string held;  // ESC and what followed it of a sequence that may still turn out to be SGR
};

/// Appends |bytes| to |out| as they may reach a terminal: tab, LF, bytes from 0x20 up (save
/// 0x7F) and complete SGR sequences as they are, every other byte below 0x20 and 0x7F as '^' and
/// the byte XOR 0x40 (ESC as "^[", CR as "^M"). A sequence cut at the end of |bytes| waits in
/// |filter| for the next call.
void filter_for_terminal(TerminalFilter& filter, std::string_view bytes, std::string& out);

/// Appends what |filter| still holds back, as bytes that turned out to be no SGR sequence, and
/// empties it.
void finish_for_terminal(TerminalFilter& filter, std::string& out);

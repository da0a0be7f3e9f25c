// Conversion between the manuals' Shift-JIS (CP932) and the terminal's character set, VCHARSET.
#pragma once

#include <string>
#include <string_view>

/// Opens the conversions to and from |name| (an iconv character set name, any letter case).
/// Returns false when the host does not know the character set.
bool charset_open(const std::string& name);

/// Whether a terminal character set was opened: without one, bytes pass unchanged.
bool charset_active();

/// |keyword| converted from the terminal's character set to CP932; as typed when it cannot be
/// converted.
std::string keyword_to_manual_charset(std::string_view keyword);

/// Appends |bytes| (CP932) converted to the terminal's character set to |out|. A byte that
/// starts no valid character, or a character the target cannot hold, becomes '?'; a character
/// cut at the end of |bytes| waits for the next call.
void convert_to_terminal(std::string_view bytes, std::string& out);

/// Appends a '?' for a character still waiting for its second byte, if any.
void finish_to_terminal(std::string& out);

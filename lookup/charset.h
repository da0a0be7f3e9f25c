// Conversion between the manuals' Shift-JIS (CP932) and the terminal's character set: VCHARSET,
// or where it is not set, the character set of the user's locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The character set that a locale's |codeset| asks varek to convert to: the codeset itself, or
/// nothing when there is none or it is ASCII or a Shift-JIS one, which the manuals' bytes suit.
std::optional<std::string> charset_of_locale(const std::optional<std::string>& codeset);

/// Opens the conversions to and from |name| (an iconv character set name, any letter case);
/// without |convert_output| only keywords are converted, and output keeps the manuals' bytes.
/// Returns false, with nothing opened, when the host does not know the character set.
bool charset_open(const std::string& name, bool convert_output);

/// Whether output is converted: without a terminal character set, bytes pass unchanged.
bool charset_active();

/// |keyword| converted from the terminal's character set to CP932; as typed when it cannot be
/// converted.
std::string keyword_to_manual_charset(std::string_view keyword);

/// Appends |bytes| (CP932) converted to the terminal's character set to |out|. A byte that
/// starts no valid character, or a character the target cannot hold, becomes '?'; a character
/// cut at the end of |bytes| waits for the next call.
void convert_to_terminal(std::string_view bytes, std::string& out);

/// Ends a run of output: appends a '?' for a character still waiting for its second byte, if
/// any, after what returns a stateful character set (ISO-2022-JP) to its initial state.
void finish_to_terminal(std::string& out);

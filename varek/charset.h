// Conversion between the manuals' Shift-JIS (CP932) and the terminal's character set: VCHARSET,
// or where it is not set, the character set of the user's locale.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "varek/terminal_filter.h"

/// The character set that a locale's |codeset| asks varek to convert to: the codeset itself, or
/// nothing when there is none or it is ASCII or a Shift-JIS one, which the manuals' bytes suit.
std::optional<std::string> charset_of_locale(const std::optional<std::string>& codeset);

/// How text in the character set |name| (a converted terminal's) is walked for C1 controls:
/// UTF-8 by its characters, any other set byte by byte.
C1Walk c1_walk_of_charset(std::string_view name);

/// The iconv handle of a conversion that is not open.
inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

/// An iconv(3) conversion descriptor, closed when it is destroyed.
struct IconvHandle {
  iconv_t cd = kNoConversion;  // none when not open
  IconvHandle() = default;
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle();
};

/// Keywords on their way from the terminal's character set to CP932.
struct KeywordConversion {
  IconvHandle to_manual;  // terminal -> CP932; none: keywords are searched as typed
};

/// Output on its way from CP932 to the terminal's character set, fed piece by piece.
struct TerminalConversion {
  IconvHandle to_terminal;  // CP932 -> terminal; none: the manuals' bytes pass unchanged
  std::string pending;      // a lead byte cut off at the end of the previous piece
};

/// Opens |keywords| from and |output| to the character set |name| (an iconv character set name,
/// any letter case). Returns false, with nothing opened, when the host does not know it.
bool charset_open(const std::string& name, KeywordConversion& keywords, TerminalConversion& output);

/// Whether |output| converts: without a terminal character set, bytes pass unchanged.
bool conversion_active(const TerminalConversion& output);

/// |keyword| converted by |keywords| to CP932; as typed when it cannot be converted or no
/// conversion is open.
std::string keyword_to_manual_charset(const KeywordConversion& keywords, std::string_view keyword);

/// Appends |bytes| (CP932) converted to the terminal's character set to |out|. A byte that
/// starts no valid character, or a character the target cannot hold, becomes '?'; a character
/// cut at the end of |bytes| waits in |output| for the next call.
void convert_to_terminal(TerminalConversion& output, std::string_view bytes, std::string& out);

/// Ends a run of output: appends a '?' for a character still waiting in |output| for its second
/// byte, if any, after what returns a stateful character set (ISO-2022-JP) to its initial state.
void finish_to_terminal(TerminalConversion& output, std::string& out);

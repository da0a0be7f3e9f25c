// The terminal's character set: VCHARSET, or where it is not set, the character set of the
// user's locale; the conversions themselves are the core's (lookup/lookup.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lookup/lookup.h"
#include "varek/terminal_filter.h"

/// The character set that a locale's |codeset| asks varek to convert to: the codeset itself, or
/// nothing when there is none or it is ASCII or a Shift-JIS one, which the manuals' bytes suit.
std::optional<std::string> charset_of_locale(const std::optional<std::string>& codeset);

/// How text in the character set |name| (a converted terminal's) is walked for C1 controls:
/// UTF-8 by its characters, any other set byte by byte.
C1Walk c1_walk_of_charset(std::string_view name);

/// Keywords on their way from the terminal's character set to CP932.
struct KeywordConversion {
  TextConversion to_manual;  // terminal -> CP932; not open: keywords are searched as typed
};

/// Opens |keywords| from and |output| to the character set |name| (an iconv character set name,
/// any letter case). Returns false, with nothing opened, when the host does not know it.
bool charset_open(const std::string& name, KeywordConversion& keywords, TextConversion& output);

/// |keyword| converted by |keywords| to CP932; as typed when it cannot be converted or no
/// conversion is open.
std::string keyword_to_manual_charset(KeywordConversion& keywords, std::string_view keyword);

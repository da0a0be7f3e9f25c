// The terminal's character set and the keywords' conversion to the manuals' CP932.
#include "varek/charset.h"

#include <utility>

#include "common/text.h"

std::optional<std::string> charset_of_locale(const std::optional<std::string>& codeset) {
  if (!codeset || codeset->empty() || codeset_is_sjis(*codeset)) return std::nullopt;
  // The names the C and POSIX locales report for ASCII, and its common aliases.
  for (std::string_view ascii : {"ANSI_X3.4-1968", "ANSI_X3.4-1986", "ASCII", "US-ASCII", "ISO646-US"})
    if (equal_ignoring_ascii_case(*codeset, ascii)) return std::nullopt;
  return codeset;
}

C1Walk c1_walk_of_charset(std::string_view name) {
  if (equal_ignoring_ascii_case(name, "UTF-8") || equal_ignoring_ascii_case(name, "UTF8")) return C1Walk::kUtf8;
  if (codeset_is_sjis(name)) return C1Walk::kShiftJis;
  return C1Walk::kEvery;
}

bool charset_open(const std::string& name, KeywordConversion& keywords, TextConversion& output) {
  TextConversion to_terminal, to_manual;
  if (!open_conversion(to_terminal, name) || !open_conversion(to_manual, name, false)) return false;
  std::swap(output.cd, to_terminal.cd);
  output.pending.clear();
  std::swap(keywords.to_manual.cd, to_manual.cd);
  return true;
}

std::string keyword_to_manual_charset(KeywordConversion& keywords, std::string_view keyword) {
  if (!conversion_open(keywords.to_manual)) return std::string(keyword);
  return convert_whole(keywords.to_manual, keyword).value_or(std::string(keyword));
}

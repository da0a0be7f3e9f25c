// Text on its way into a page: HTML and JSON escaping, URL encoding, and the printed text of
// an entry as the inside of a <pre> block (the conversion to UTF-8 is the core's).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lookup/lookup.h"

/// Whether |text| is well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
bool is_utf8(std::string_view text);

/// Appends |text| with &, <, >, " and ' as character references.
void append_html(std::string_view text, std::string& out);

/// |text| escaped for HTML.
std::string html(std::string_view text);

/// Appends |text| as a JSON string, quotes included: ", \ and control characters escaped, and
/// <, >, & as \u escapes so that the text cannot close a script element.
void append_json(std::string_view text, std::string& out);

/// |text| percent-encoded for a path segment or query value: every byte but ASCII letters,
/// digits and -._~ as %XX.
std::string url_encode(std::string_view text);

/// |text| with %XX decoded, and '+' as a space when |plus_is_space|; nothing when a '%' is not
/// followed by two hex digits.
std::optional<std::string> url_decode(std::string_view text, bool plus_is_space);

/// Where a name of a see-also section links to, or nothing when it has no entry.
using LinkFor = std::function<std::optional<std::string>(std::string_view name)>;

/// Appends the printed text |sjis| of an entry as the HTML of a <pre> block: the layout kept,
/// SGR bold, underline and colour sequences as <span class="sgr-..."> elements, every other
/// control byte but tab and LF in caret notation ("^[" for ESC), the text in UTF-8 and escaped,
/// and each name of a see-also section (see_also_names) that |link_for| knows as
/// <a class="see-also">.
void append_entry_html(std::string_view sjis, const LinkFor& link_for, std::string& out);

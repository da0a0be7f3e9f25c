// Text on its way into a page: the manuals' Shift-JIS to UTF-8, HTML and JSON escaping, URL
// encoding, and the printed text of an entry as the inside of a <pre> block.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Appends |sjis| (CP932) converted to UTF-8 to |out|: a byte that starts no valid character
/// becomes '?' as varek shows it (a lead byte and its trail byte one '?'), and so does a C1
/// control that the conversion would let through. Returns false when the host has no CP932
/// conversion (|out| then gets '?' for every byte from 0x80 up).
bool append_utf8(std::string_view sjis, std::string& out);

/// |sjis| in UTF-8 (append_utf8).
std::string to_utf8(std::string_view sjis);

/// A conversion from CP932 to UTF-8 opened once for many texts (one thread at a time).
struct Utf8Converter {
  void* cd;  // the iconv descriptor, (void*)-1 when the host has none
  Utf8Converter();
  Utf8Converter(const Utf8Converter&) = delete;
  Utf8Converter& operator=(const Utf8Converter&) = delete;
  ~Utf8Converter();
  /// |sjis| in UTF-8, as append_utf8 converts it.
  std::string operator()(std::string_view sjis);
};

/// |utf8| converted to CP932, or nothing when a character has no CP932 form.
std::optional<std::string> to_sjis(std::string_view utf8);

/// Whether |text| is well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
bool is_utf8(std::string_view text);

/// |text| (UTF-8) with its control characters shown as the entry text shows them, so that none
/// reaches a page raw: every C0 control but tab and LF, and DEL, in caret notation ("^[" for
/// ESC, "^@" for NUL), a C1 control (U+0080 to U+009F) as '?'.
std::string shown_text(std::string_view text);

/// A host file name or path (the host's bytes, never converted by the host) in UTF-8: as it is
/// when it is well-formed UTF-8, else read as CP932, a name from the manuals' own platform.
std::string host_name_utf8(std::string_view name);

/// The address of the entry |name| (UTF-8) in the manual |manual| (UTF-8), or in any manual when
/// |manual| is empty: /m/MANUAL/NAME or /n/NAME, percent-encoded. A name that a path segment
/// cannot carry, "." or ".." (which a browser takes out of a path even when percent-encoded) or
/// one that holds '/', goes in the query instead: /m/MANUAL/?name=NAME, /n/?name=NAME.
std::string entry_href(std::string_view manual, std::string_view name);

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
/// and each name of a see-also section that |link_for| knows as <a class="see-also">.
void append_entry_html(std::string_view sjis, const LinkFor& link_for, std::string& out);

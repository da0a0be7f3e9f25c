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

/// The style that the manual's SGR sequences set.
struct SgrStyle {
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool reverse = false;
  int fg = -1;  // 0-15, -1 the default
  int bg = -1;
  bool operator==(const SgrStyle&) const = default;
};

/// A byte range of an entry's printed text.
struct TextRange {
  size_t begin = 0;
  size_t end = 0;
};

/// The printed text of an entry on its way into a page a range at a time, so that each
/// section can stand in a block of its own: the style of the escape sequences goes on from one
/// range into the next, and the see-also names are those of the whole text.
struct EntryHtml {
  std::string_view sjis;               // the printed text
  LinkFor link_for;                    // where its see-also names link to
  std::vector<TextRange> marks;        // what to mark (a text search's matches), ascending
  std::string first_mark_id;           // the id of the first <mark> written, then "" (the
                                       // anchor a text result links to)
  std::vector<SeeAlsoName> cited;      // its see-also names
  size_t next_cited = 0;               // the first citation not yet passed
  SgrStyle style;                      // the style at the end of the last range written
  Utf8Converter utf8;
};

/// Readies |html| for the printed text |sjis| with its sections |sections|.
void entry_html_begin(EntryHtml& html, std::string_view sjis, const std::vector<EntrySection>& sections,
                      LinkFor link_for, std::vector<TextRange> marks = {});

/// Appends the bytes |from| to |to| of the text (a run of whole lines) as the inside of a <pre>
/// block: the layout kept, SGR bold, underline and colour sequences as <span class="sgr-...">
/// elements (closed at the range's end, opened again at the next), every other control byte
/// but tab and LF in caret notation ("^[" for ESC), the text in UTF-8 and escaped, each
/// see-also name that the link function knows as <a class="see-also">, and the marks as <mark>.
void append_entry_range(EntryHtml& html, size_t from, size_t to, std::string& out);

/// Appends the whole printed text |sjis| of an entry as the inside of one <pre> block, as
/// append_entry_range writes it.
void append_entry_html(std::string_view sjis, const LinkFor& link_for, std::string& out);

/// The byte ranges of |matches| in the printed text, in order.
std::vector<TextRange> match_ranges(const std::vector<TextMatch>& matches);

/// A piece of a line of a text result: its text in UTF-8 and whether a match covers it.
struct SnippetPiece {
  std::string text;
  bool marked = false;
};

/// The bytes |begin| to |end| (one printed line, without its '\n') of the printed text |sjis|
/// as pieces marked where |marks| cover them: SGR sequences left out, other control bytes in
/// caret notation, in UTF-8.
std::vector<SnippetPiece> snippet_line(std::string_view sjis, size_t begin, size_t end,
                                       const std::vector<TextRange>& marks);

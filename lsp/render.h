// How an entry looks in an editor: the hover's text (Markdown or plain), the documentation of
// a completion item, and the prototypes of a synopsis taken apart into their parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/cursor.h"
#include "lsp/manuals.h"

/// The hover text of |entries| (at least one): for each, the first line (names, description,
/// manual), then its synopsis, return value, the start of its description (at most
/// |max_description_lines| lines, then "…") and its see-also names. As Markdown: the first line
/// in bold names, each section's heading and then its lines in a fenced block (the synopsis as
/// C), so that the manual's layout stays; entries apart by a rule. As plain text: the lines as
/// the manual has them.
std::string hover_text(const std::vector<ShownEntry>& entries, bool markdown, size_t max_description_lines);

/// The documentation of a completion item: the entry's synopsis (a C block in Markdown), or its
/// first line when it has none.
std::string synopsis_text(const ShownEntry& entry, bool markdown);

/// |text| (UTF-8) as an editor shows it: the manual's SGR sequences (bold, colours; as
/// sgr_length finds them) dropped,
/// every other control byte but tab and line end in caret notation (ESC as "^[").
std::string plain_text(std::string_view text);

/// A prototype of a synopsis.
struct Prototype {
  std::string label;              // the declaration on one line, blanks run together
  std::vector<Span> parameters;   // each parameter's bytes in |label|
  bool variadic = false;          // its last parameter is "..."
};

/// The declarations of |name| in |synopsis| (its lines): each line where |name| stands as a
/// word followed by '(', joined with the lines after it until its parentheses close.
std::vector<Prototype> prototypes_of(std::string_view synopsis, std::string_view name);

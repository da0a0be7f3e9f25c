// The head of an index file: its title line, its skip section and the "# INDEX LIST" line.
#include "lookup/index_header.h"

#include <cstring>

#include "common/text.h"

// Only the count and the flags are reset; old text bytes stay but lie beyond skip_count. The
// section keeps a pointer to |rules|, which must outlive it.
SkipSection begin_skip_section(SkipRules& rules) {
  rules.blank_only = rules.page_number = false;
  rules.skip_count = 0;
  return SkipSection{&rules, false};
}

// Everything up to and including the "# SKIP DATA" line, the title among it, only moves the state
// and stores nothing.
bool skip_section_take(SkipSection& section, std::string_view piece) {
  if (!section.inside) {
    section.inside = is_marker_line(piece, kSkipDataMarker);
    return false;
  }
  SkipRules& rules = *section.rules;
  const std::string_view line = trim_line_end(piece);
  if (line == kIndexListMarker) return true;
  // The two flag lines are tested before the limit, so they still take effect after 20 skip texts.
  if (line == kBlankOnlyMarker) {
    rules.blank_only = true;
  } else if (line == kPageNumberMarker) {
    rules.page_number = true;
  } else if (rules.skip_count == kMaxSkipTexts) {
    return true;  // a 21st skip text ends the section: nothing after it takes effect
  } else {
    // A 100-byte line keeps its first 80 bytes. No terminator is stored, so the text must be read
    // with its length.
    const size_t n = line.size() < kSkipTextMax ? line.size() : kSkipTextMax;
    memcpy(rules.skip_texts[rules.skip_count], line.data(), n);
    rules.skip_lengths[rules.skip_count] = static_cast<int>(n);
    ++rules.skip_count;
  }
  return false;
}

// After "# INDEX LIST" the reader stands at the first list line; after a 21st skip text it stands
// just behind that text, still inside the head.
bool load_skip_rules(TextReader& index, SkipRules& rules) {
  SkipSection section = begin_skip_section(rules);
  for (;;) {
    const std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) return false;
    if (skip_section_take(section, piece)) return true;
  }
}

bool parse_skip_rules(std::string_view text, SkipRules& rules) {
  SkipSection section = begin_skip_section(rules);
  bool complete = false;
  // The callback returns true to go on, the reverse of skip_section_take, hence the negated
  // assignment.
  for_each_piece(text, [&](std::string_view piece) { return !(complete = skip_section_take(section, piece)); });
  return complete;
}

bool is_index_list_line(std::string_view piece) { return is_marker_line(piece, kIndexListMarker); }

// The title is taken before the marker is looked for, so a first line that reads "# INDEX LIST" is
// a title and a second one is needed to end the head.
HeadRead read_index_head(TextReader& index, std::string& title) {
  const std::string_view first = reader_next(index, kTitleMax);
  if (first.empty()) return HeadRead::kEmpty;
  title = trim_line_end(first);
  for (;;) {
    const std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) return HeadRead::kNoList;
    if (is_index_list_line(piece)) return HeadRead::kListed;
  }
}

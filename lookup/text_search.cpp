// Text mode's manual pass. The reader delivers blocks of whole stored lines; in them the pattern
// filter finds the few places where the pattern may stand, the pieces before them are only
// counted, and just the line that holds such a place is cut into pieces, filtered with the
// display rules and matched exactly.
#include "lookup/text_search.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "common/piece_count.h"
#include "common/text.h"
#include "lookup/problem.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

// Whether |pattern|'s core stands at |at| of |text|, which begins at a character start: letters
// of a folded pattern in either case, the trail bytes of double-byte characters as they are.
bool core_at(const TextPattern& pattern, std::string_view text, size_t at) {
  const std::string& core = pattern.core;
  if (!pattern.fold) return memcmp(text.data() + at, core.data(), core.size()) == 0;
  bool trail = false;  // the byte is the second of a double-byte character
  for (size_t k = 0; k < core.size(); ++k) {
    const char c = text[at + k];
    if (trail) {
      trail = false;
      if (c != core[k]) return false;
    } else if (is_sjis_lead(static_cast<unsigned char>(c)) && at + k + 1 < text.size() &&
               is_sjis_trail(static_cast<unsigned char>(text[at + k + 1]))) {
      trail = true;
      if (c != core[k]) return false;
    } else if (ascii_upper(c) != core[k]) {
      return false;
    }
  }
  return true;
}

// The bytes a line needs after a position before the position's test can be made while the line
// goes on: the core, one more for a pattern anchored at the end (which holds only where the line
// ends), and at least two, so that the length of the character there is known.
size_t lookahead(const TextPattern& pattern) {
  return std::max<size_t>(pattern.core.size() + (pattern.at_line_end ? 1 : 0), 2);
}

}  // namespace

TextPattern make_text_pattern(std::string_view keyword, bool fold) {
  TextPattern p;
  p.fold = fold;
  if (!keyword.empty() && keyword.front() == '^') {
    p.at_line_start = true;
    keyword.remove_prefix(1);
  }
  if (!keyword.empty() && keyword.back() == '$') {
    p.at_line_end = true;
    keyword.remove_suffix(1);
  }
  p.core.assign(keyword);
  if (fold) fold_upper(p.core.data(), p.core.size());
  return p;
}

bool line_holds(const TextPattern& pattern, std::string_view line) {
  LineMatcher m;
  matcher_feed(m, pattern, line);
  return matcher_finish(m, pattern);
}

void matcher_feed(LineMatcher& m, const TextPattern& pattern, std::string_view bytes) {
  m.open = true;
  if (m.decided) return;
  std::string_view text = bytes;
  if (!m.carry.empty()) {
    m.carry.append(bytes);
    text = m.carry;
  }
  const size_t need = lookahead(pattern);
  size_t i = 0;
  while (text.size() - i >= need) {
    if (pattern.at_line_start && m.carry_at + i > 0) {
      m.decided = true;
      return;
    }
    if (!pattern.at_line_end && core_at(pattern, text, i)) {
      m.decided = m.holds = true;
      return;
    }
    i += sjis_char_length(text, i);
  }
  std::string rest(text.substr(i));
  m.carry.swap(rest);
  m.carry_at += i;
}

bool matcher_finish(LineMatcher& m, const TextPattern& pattern) {
  if (!m.decided) {
    // The positions left are tested with the line's end known; the end itself is one, where
    // only an empty core can stand.
    const std::string_view text = m.carry;
    for (size_t i = 0;; i += sjis_char_length(text, i)) {
      if (pattern.at_line_start && m.carry_at + i > 0) break;
      if (i + pattern.core.size() > text.size()) break;
      if ((!pattern.at_line_end || i + pattern.core.size() == text.size()) && core_at(pattern, text, i)) {
        m.holds = true;
        break;
      }
      if (i == text.size()) break;
    }
  }
  const bool holds = m.holds;
  m.carry.clear();
  m.carry_at = 0;
  m.open = m.decided = m.holds = false;
  return holds;
}

void text_search_begin(TextSearch& s, const TextPattern& pattern, const SkipRules& rules,
                       const std::string& manual_path, LookupReceiver& receiver) {
  s.receiver = &receiver;
  s.pattern = &pattern;
  s.rules = &rules;
  s.manual_path = manual_path;
  s.filter = make_pattern_filter(pattern.core, pattern.fold);
  s.opened = false;
  s.block = {};
  s.cursor = 0;
  s.in_long_line = false;
  s.search_cached = false;
  matcher_finish(s.line, pattern);
}

void text_search_end(TextSearch& s) {
  if (s.opened) reader_close(s.manual);
  s.opened = false;
  s.block = {};
}

namespace {

// Drops the block: what the reader delivers next follows what it delivered last.
void drop_block(TextSearch& s) {
  s.block = {};
  s.cursor = 0;
  s.search_cached = false;
}

// Makes |offset| the next byte to read, as read_page's seek does. Returns false for a position
// that cannot be sought.
bool move_to(TextSearch& s, int64_t offset) {
  if (s.block.size > 0 && offset >= s.block_base && offset <= s.block_base + static_cast<int64_t>(s.block.size)) {
    s.cursor = static_cast<size_t>(offset - s.block_base);
    return true;
  }
  // Reading on from where the reader stands delivers what a seek to that position would.
  if (s.block.size == 0 && offset == reader_tell(s.manual)) return true;
  drop_block(s);
  s.in_long_line = false;
  return reader_seek(s.manual, offset);
}

// The first place at or after |from| of the block where the pattern may begin, or kNone.
size_t next_candidate(TextSearch& s, size_t from) {
  if (s.search_cached && from >= s.searched_from && (s.found_at == kNone || from <= s.found_at)) return s.found_at;
  s.found_at = find_candidate(s.filter, s.block.data, from, s.block.size);
  s.searched_from = from;
  s.search_cached = true;
  return s.found_at;
}

// Where a search for the pattern stands within one entry.
struct EntryState {
  int64_t left;      // pieces of the entry not read yet
  bool searching;    // the pattern may still be found: the entry does not hold it yet
  bool gap = false;  // pieces were dropped since the last printed one
};

// Ends the printed line at a '\n' of the printed text: the open line, or an empty one.
void end_line(TextSearch& s, EntryState& e) {
  if (matcher_finish(s.line, *s.pattern)) e.searching = false;
}

// Takes one delivered piece of the entry as the printed text shows it.
void take_piece(TextSearch& s, EntryState& e, std::string_view piece) {
  --e.left;
  switch (show_piece(*s.rules, e.gap, piece)) {
    case PieceShown::kDropped:
      return;
    case PieceShown::kShownAfterGap:
      end_line(s, e);
      break;
    case PieceShown::kShown:
      break;
  }
  const bool line_end = piece.back() == '\n';
  matcher_feed(s.line, *s.pattern, line_end ? piece.substr(0, piece.size() - 1) : piece);
  if (s.line.decided && s.line.holds) e.searching = false;
  if (line_end) end_line(s, e);
}

// Takes the pieces of the stored line block[start, end) (its LF included) that belong to the
// entry, up to the one that shows the pattern. Returns where the pieces taken end.
size_t take_stored_line(TextSearch& s, EntryState& e, size_t start, size_t end) {
  const char* data = s.block.data;
  const bool crlf = end - start >= 2 && data[end - 2] == '\r';
  const size_t delivered_end = end - (crlf ? 1 : 0);  // a CR LF is delivered as one '\n'
  size_t at = start;
  while (at < delivered_end && e.left > 0 && e.searching) {
    const size_t n = std::min(kPieceMax, delivered_end - at);
    std::string_view piece(data + at, n);
    const bool last = at + n == delivered_end;
    if (last && crlf) {
      s.piece.assign(data + at, n - 1);
      s.piece.push_back('\n');
      piece = s.piece;
    }
    take_piece(s, e, piece);
    at = last ? end : at + n;
  }
  return at;
}

// Searches the block's whole lines from the cursor: pieces before a place where the pattern may
// stand are counted, and the line of that place is taken piece by piece.
void search_block(TextSearch& s, EntryState& e) {
  const char* data = s.block.data;
  if (!e.searching) {
    const PiecesPassed passed = advance_pieces(data, s.cursor, s.block.size, e.left);
    e.left -= passed.count;
    s.cursor = passed.next;
    return;
  }
  const size_t hit = next_candidate(s, s.cursor);
  size_t line_start = s.block.size;
  if (hit != kNone) {
    const char* lf = find_last_byte(data + s.cursor, '\n', hit - s.cursor);
    line_start = lf ? static_cast<size_t>(lf - data) + 1 : s.cursor;
  }
  const PiecesPassed passed = advance_pieces(data, s.cursor, line_start, e.left);
  e.left -= passed.count;
  s.cursor = passed.next;
  if (hit == kNone || e.left == 0) return;
  const char* lf = static_cast<const char*>(memchr(data + hit, '\n', s.block.size - hit));
  s.cursor = take_stored_line(s, e, s.cursor, static_cast<size_t>(lf - data) + 1);
}

}  // namespace

EntryText text_search_entry(TextSearch& s, int64_t offset, int32_t line_count) {
  if (!s.opened) {
    if (!reader_open(s.manual, s.manual_path)) {
      s.receiver->problem(make_problem(ProblemKind::kManualOpen, s.manual_path));
      return EntryText::kUnreadable;
    }
    s.opened = true;
    drop_block(s);
    s.in_long_line = false;
  }
  if (!move_to(s, offset)) {
    s.receiver->problem(make_problem(ProblemKind::kManualSeek, s.manual_path));
    return EntryText::kUnreadable;
  }
  const TextPattern& pattern = *s.pattern;
  // Every page has a line, which an empty core matches unless both anchors ask for an empty
  // line; a core with a line end is in no printed line.
  const bool every_entry = pattern.core.empty() && !(pattern.at_line_start && pattern.at_line_end);
  const bool no_entry = pattern.core.find('\n') != std::string::npos;
  EntryState e{line_count, !every_entry && !no_entry};
  while (e.left > 0) {
    if (s.in_long_line) {
      std::string_view piece = reader_next(s.manual, kPieceMax);
      if (piece.empty()) break;
      if (piece.back() == '\n') s.in_long_line = false;
      if (e.searching) {
        take_piece(s, e, piece);
      } else {
        --e.left;
      }
      continue;
    }
    if (s.cursor == s.block.size) {
      drop_block(s);
      s.block_base = reader_tell(s.manual);
      s.block = reader_lines(s.manual);
      // No whole line within a block, or the last line of the file: it comes piece by piece.
      if (s.block.size == 0) s.in_long_line = true;
      continue;
    }
    search_block(s, e);
  }
  if (e.left > 0) {
    matcher_finish(s.line, pattern);
    s.receiver->problem(make_problem(ProblemKind::kManualRead, s.manual_path));
    return EntryText::kUnreadable;
  }
  // The empty line that closes every page.
  if (e.searching) end_line(s, e);
  matcher_finish(s.line, pattern);
  return !e.searching && !no_entry ? EntryText::kHolds : EntryText::kLacks;
}

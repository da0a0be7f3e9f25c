// The plain reading of text mode's match, which the differential tests and the fuzz target hold
// the text search to, and which finds the matches of one shown entry for varek-web: the
// keyword's anchors taken off, lines and core folded as listing mode folds them, every
// character start of every printed line tried, and from each the pattern followed over the
// wraps into the lines after it.
//
// A wrap joins a printed line to the next one when both hold more than blanks; it passes over
// the empty line of a page break (a dropped run that held more than blanks), and any other
// empty line or line of blanks ends it. At a wrap the blanks that end the first line, the line
// end and the blanks that begin the next match nothing or one ASCII space of the pattern; the
// wrap falls between two characters of the pattern.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

/// One printed line's part of a match: offsets into the printed text.
struct ModelPart {
  size_t line = 0;   // the printed line, from 0
  size_t begin = 0;  // the first matched byte
  size_t end = 0;    // past the last one
};

namespace model_detail {

struct Line {
  size_t at = 0;         // where it begins in the printed text
  std::string folded;    // its bytes, letters folded when the pattern folds
  size_t first = 0;      // its first non-blank character
  size_t content = 0;    // the end of its last non-blank character
  bool blank = true;     // nothing but blanks
  bool page_break = false;  // the empty line of a dropped run that held more than blanks
};

struct Pattern {
  std::string core;
  std::vector<bool> boundary;  // a character of the core begins (or the core ends) here
  bool at_start = false, at_end = false;
};

// The line joined to line |i| by a wrap, or -1.
inline long joined_after(const std::vector<Line>& lines, size_t i) {
  if (lines[i].blank) return -1;
  size_t j = i + 1;
  if (j < lines.size() && lines[j].page_break) ++j;
  if (j >= lines.size() || lines[j].blank) return -1;
  return static_cast<long>(j);
}

// Follows the pattern from |p| at the first non-blank character of line |k|, right after a
// wrap; on success appends the parts from line |k| on and returns true.
inline bool follow(const std::vector<Line>& lines, const Pattern& pat, size_t k, size_t p,
                   std::vector<ModelPart>& parts) {
  const Line& l = lines[k];
  const std::string& c = pat.core;
  const size_t m = c.size();
  if (l.folded.size() - l.first >= m - p && l.folded.compare(l.first, m - p, c, p, m - p) == 0) {
    parts.push_back({k, l.at + l.first, l.at + l.first + (m - p)});
    return true;
  }
  const size_t n = l.content - l.first;
  if (n >= m - p || !pat.boundary[p + n] || l.folded.compare(l.first, n, c, p, n) != 0) return false;
  const long j = joined_after(lines, k);
  if (j < 0) return false;
  parts.push_back({k, l.at + l.first, l.at + l.content});
  const size_t q = p + n;
  if (follow(lines, pat, static_cast<size_t>(j), q, parts)) return true;
  if (c[q] == ' ' && (q + 1 == m || follow(lines, pat, static_cast<size_t>(j), q + 1, parts))) return true;
  parts.resize(parts.size() - 1);
  return false;
}

// The match that begins at |s| of line |i|, within the line or over wraps, into |parts|.
inline bool match_at(const std::vector<Line>& lines, const Pattern& pat, size_t i, size_t s,
                     std::vector<ModelPart>& parts) {
  const Line& l = lines[i];
  const std::string& c = pat.core;
  const size_t m = c.size();
  parts.clear();
  if (!(pat.at_start && s > 0) && !(pat.at_end && s + m != l.folded.size()) &&
      l.folded.compare(s, m, c) == 0 && s + m <= l.folded.size()) {
    parts.push_back({i, l.at + s, l.at + s + m});
    return true;
  }
  if (pat.at_start || pat.at_end || s > l.content) return false;
  const size_t x = l.content - s;  // the bytes before the wrap
  if (x >= m || !pat.boundary[x] || l.folded.compare(s, x, c, 0, x) != 0) return false;
  const long j = joined_after(lines, i);
  if (j < 0) return false;
  parts.push_back({i, l.at + s, l.at + l.content});
  if (x > 0 && follow(lines, pat, static_cast<size_t>(j), x, parts)) return true;
  if (c[x] == ' ' && (x + 1 == m || follow(lines, pat, static_cast<size_t>(j), x + 1, parts))) return true;
  return false;
}

}  // namespace model_detail

/// The matches of |keyword| in |printed| (an entry's printed text, each line ended by '\n';
/// |break_offsets| the offsets of the '\n' of each page break's empty line), leftmost first and
/// not overlapping; each is its parts, one per line it covers (a part of no bytes only for a
/// match that has none). A line without its '\n' at the end counts as a line.
inline std::vector<std::vector<ModelPart>> model_text_matches(std::string keyword, bool fold,
                                                             std::string_view printed,
                                                             const std::vector<size_t>& break_offsets) {
  using namespace model_detail;
  Pattern pat;
  if (!keyword.empty() && keyword[0] == '^') pat.at_start = true, keyword.erase(0, 1);
  if (!keyword.empty() && keyword.back() == '$') pat.at_end = true, keyword.pop_back();
  if (fold) fold_upper(keyword.data(), keyword.size());
  pat.core = keyword;
  pat.boundary.assign(keyword.size() + 1, false);
  for (size_t i = 0; i <= keyword.size(); i += i < keyword.size() ? sjis_char_length(keyword, i) : 1)
    pat.boundary[i] = true;

  std::vector<Line> lines;
  for (size_t start = 0; start < printed.size();) {
    size_t nl = printed.find('\n', start);
    if (nl == std::string_view::npos) nl = printed.size();
    Line l;
    l.at = start;
    l.folded.assign(printed.substr(start, nl - start));
    if (fold) fold_upper(l.folded.data(), l.folded.size());
    l.first = skip_blanks(l.folded);
    for (size_t k = 0; k < l.folded.size(); k += sjis_char_length(l.folded, k))
      if (skip_blanks(l.folded, k) == k) l.content = k + sjis_char_length(l.folded, k);
    l.blank = l.first == l.folded.size();
    l.page_break = l.folded.empty() && std::find(break_offsets.begin(), break_offsets.end(), nl) != break_offsets.end();
    lines.push_back(std::move(l));
    start = nl + 1;
  }

  std::vector<std::vector<ModelPart>> matches;
  std::vector<ModelPart> parts;
  size_t i = 0, from = 0;  // the next match begins at or after byte |from| of line |i|
  while (i < lines.size()) {
    const std::string& text = lines[i].folded;
    bool found = false;
    for (size_t s = 0; s <= text.size(); s += s < text.size() ? sjis_char_length(text, s) : 1) {
      if (s < from || !match_at(lines, pat, i, s, parts)) continue;
      found = true;
      const ModelPart last = parts.back();
      const size_t end = last.end - lines[last.line].at;
      // A match with no bytes on its last line (an empty core, a space at a wrap) lets the
      // next one begin on the line after it.
      if (last.line == i && end <= s) {
        ++i, from = 0;
      } else {
        i = last.line, from = end;
      }
      std::vector<ModelPart> kept;
      for (const ModelPart& part : parts)
        if (part.end > part.begin) kept.push_back(part);
      if (kept.empty()) kept.push_back(parts.front());
      matches.push_back(std::move(kept));
      break;
    }
    if (!found) ++i, from = 0;
  }
  return matches;
}

/// Whether the printed text |printed| holds |keyword| (see model_text_matches).
inline bool model_text_holds(const std::string& keyword, bool fold, std::string_view printed,
                             const std::vector<size_t>& break_offsets) {
  return !model_text_matches(keyword, fold, printed, break_offsets).empty();
}

/// Whether the one line |line| holds |keyword| as a match that does not leave it.
inline bool model_line_holds(std::string keyword, bool fold, std::string line) {
  bool at_start = false, at_end = false;
  if (!keyword.empty() && keyword[0] == '^') at_start = true, keyword.erase(0, 1);
  if (!keyword.empty() && keyword.back() == '$') at_end = true, keyword.pop_back();
  if (fold) {
    fold_upper(keyword.data(), keyword.size());
    fold_upper(line.data(), line.size());
  }
  for (size_t i = 0; i <= line.size(); i += i < line.size() ? sjis_char_length(line, i) : 1) {
    if (at_start && i > 0) break;
    if (at_end && i + keyword.size() != line.size()) continue;
    if (line.compare(i, keyword.size(), keyword) == 0) return true;
  }
  return false;
}

// Close names: a banded edit distance over the folded bytes of each name of the index lines,
// with a bound that tightens as the closest names are found, so that most names cost a length
// compare or a few cells.
#include "lookup/suggest.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "common/index_line.h"
#include "common/text.h"
#include "lookup/index_files.h"
#include "lookup/index_header.h"
#include "lookup/search.h"

namespace {

// The extension of an index file name, which a manual part leaves out.
constexpr std::string_view kIndexExtension = ".MDF";

// Whether |c| is a byte of an ASCII letter or digit.
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'); }

// The length of a see-also section number "(3)", "(3C)" that ends |text|, or 0.
size_t section_suffix(std::string_view text) {
  if (text.size() < 3 || text.back() != ')') return 0;
  size_t open = text.size() - 2;
  while (open > 0 && is_alnum(text[open])) --open;
  if (text[open] != '(' || open + 1 == text.size() - 1) return 0;
  const char first = text[open + 1];
  if (first < '0' || first > '9') return 0;
  return text.size() - open;
}

}  // namespace

int suggestion_limit(size_t length) {
  return static_cast<int>(std::min<size_t>(kMaxSuggestionDistance, length / kBytesPerEdit));
}

std::string_view suggestion_key(LookupMode mode, std::string_view keyword) {
  keyword.remove_suffix(section_suffix(keyword));
  if (mode != LookupMode::kPage) {
    if (!keyword.empty() && keyword.front() == '^') keyword.remove_prefix(1);
    if (!keyword.empty() && keyword.back() == '$') keyword.remove_suffix(1);
  }
  return keyword;
}

namespace {

// bounded_distance over the caller's |rows|, reused from name to name.
int distance_within(std::string_view a, std::string_view b, int limit, std::vector<int>& rows) {
  const int over = limit + 1;
  const size_t n = a.size(), m = b.size();
  const size_t band = static_cast<size_t>(limit);
  if ((n > m ? n - m : m - n) > band) return over;
  // Three rows of the optimal-string-alignment table; only the cells within |limit| of the
  // diagonal are computed, the others count as |over|.
  rows.assign(3 * (m + 1), over);
  int* before = rows.data();         // row i - 2
  int* previous = before + (m + 1);  // row i - 1
  int* current = previous + (m + 1);  // row i
  for (size_t j = 0; j <= m && j <= band; ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    const size_t low = i > band ? i - band : 1;
    const size_t high = std::min(m, i + band);
    std::fill(current, current + m + 1, over);
    if (i <= band) current[0] = static_cast<int>(i);
    int row_best = current[0];
    for (size_t j = low; j <= high; ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      int cell = std::min({previous[j - 1] + change, previous[j] + 1, current[j - 1] + 1});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cell = std::min(cell, before[j - 2] + 1);
      current[j] = std::min(cell, over);
      row_best = std::min(row_best, current[j]);
    }
    // No cell of a later row can be smaller than the smallest of this one.
    if (row_best > limit) return over;
    int* const spare = before;
    before = previous;
    previous = current;
    current = spare;
  }
  return previous[m];
}

}  // namespace

int bounded_distance(std::string_view a, std::string_view b, int limit) {
  if (limit < 0) return limit + 1;
  std::vector<int> rows;
  return distance_within(a, b, limit, rows);
}

void suggester_begin(NameSuggester& suggester, LookupMode mode, std::string_view keyword) {
  suggester.keyword = keyword;
  suggester.key.assign(suggestion_key(mode, keyword));
  fold_upper(suggester.key.data(), suggester.key.size());
  suggester.limit = suggestion_limit(suggester.key.size());
  suggester.best.clear();
  std::fill(std::begin(suggester.key_counts), std::end(suggester.key_counts), 0);
  std::fill(std::begin(suggester.name_counts), std::end(suggester.name_counts), 0);
  for (unsigned char c : suggester.key) ++suggester.key_counts[c];
}

namespace {

// The bytes of the key and of |name| (folded) that the other lacks, counted with their repeats:
// 0 when one is the other's bytes reordered.
int unshared_bytes(NameSuggester& suggester, std::string_view name) {
  int shared = 0;
  for (unsigned char c : name)
    if (suggester.name_counts[c]++ < suggester.key_counts[c]) ++shared;
  for (unsigned char c : name) suggester.name_counts[c] = 0;
  return static_cast<int>(suggester.key.size() + name.size()) - 2 * shared;
}

}  // namespace

void suggester_take(NameSuggester& suggester, std::string_view name) {
  if (name.empty() || suggester.key.empty() || name == suggester.keyword) return;
  const std::string& key = suggester.key;
  const size_t gap = name.size() > key.size() ? name.size() - key.size() : key.size() - name.size();
  if (gap > static_cast<size_t>(suggester.limit)) return;
  // Most names are ASCII, folded byte by byte; the others as a Shift-JIS text.
  std::string& folded = suggester.folded;
  folded.resize(name.size());
  bool ascii = true;
  for (size_t i = 0; i < name.size(); ++i) {
    ascii = ascii && static_cast<unsigned char>(name[i]) < 0x80;
    folded[i] = ascii_upper(name[i]);
  }
  if (!ascii) {
    folded.assign(name);
    fold_upper(folded.data(), folded.size());
  }
  // An edit changes at most two bytes of those the two share, so the distance is at least half
  // the bytes not shared: most names are passed over before the table is computed.
  const int unshared = unshared_bytes(suggester, suggester.folded);
  if ((unshared + 1) / 2 > suggester.limit) return;
  const int distance = distance_within(key, suggester.folded, suggester.limit, suggester.rows);
  if (distance > suggester.limit) return;
  // Of two names as close, the one that shares more bytes comes first: a swapped pair of
  // letters is a likelier slip than a wrong letter.
  const CloseName close{distance, unshared, std::string(name)};
  std::vector<CloseName>& best = suggester.best;
  for (const CloseName& kept : best)
    if (kept.name == name) return;
  // After those kept that are as close, which were met first.
  auto at = std::upper_bound(best.begin(), best.end(), close, [](const CloseName& a, const CloseName& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.unshared < b.unshared;
  });
  if (at == best.end() && best.size() == kMaxSuggestions) return;
  best.insert(at, close);
  if (best.size() > kMaxSuggestions) best.pop_back();
  // Once the list is full, only a name at most as far as its last one can enter it.
  if (best.size() == kMaxSuggestions) suggester.limit = std::min(suggester.limit, best.back().distance);
}

void suggester_take_names(NameSuggester& suggester, std::string_view names) {
  for_each_name(names, [&](size_t at, size_t size) { suggester_take(suggester, names.substr(at, size)); });
}

std::vector<std::string> suggester_names(const NameSuggester& suggester) {
  std::vector<std::string> names;
  for (const CloseName& kept : suggester.best) names.push_back(kept.name);
  return names;
}

namespace {

// Takes the names of one index line (its first piece is enough: the names come first).
void take_line(NameSuggester& suggester, std::string_view line) {
  IndexEntry entry;
  if (split_index_line(line.substr(0, kPieceMax), entry)) suggester_take_names(suggester, entry.names);
}

// Takes the names of every line of the index list, from the reader's position on: whole blocks
// of lines where it has them, else piece by piece (the first piece of each line).
void take_index_list(NameSuggester& suggester, TextReader& index) {
  bool line_start = true;
  for (;;) {
    const RawLines lines = reader_lines(index);
    if (lines.size > 0) {
      for (size_t pos = 0; pos < lines.size;) {
        const size_t end = pos + find_line_end(lines.data + pos, lines.size - pos) + 1;
        take_line(suggester, std::string_view(lines.data + pos, end - pos));
        pos = end;
      }
      line_start = true;
      continue;
    }
    const std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) return;
    if (line_start) take_line(suggester, piece);
    line_start = piece.back() == '\n';
  }
}

}  // namespace

Suggestions suggest_names(LookupContext& ctx, LookupMode mode, const std::string& mdf_pattern,
                          std::string_view keyword) {
  Suggestions found;
  NameSuggester suggester;
  suggester_begin(suggester, mode, keyword);
  std::unordered_set<std::string> met;  // the paths read so far, so that each is read once
  TextReader& index = ctx.index;
  std::string title;
  for (const std::string& dir : search_directories(ctx)) {
    for (const std::string& name : find_index_files(dir, mdf_pattern)) {
      const std::string path = dir + name;
      if (!met.insert(path).second) continue;
      ++found.index_files;
      if (!reader_open(index, path)) continue;
      if (read_index_head(index, title) == HeadRead::kListed) take_index_list(suggester, index);
      reader_close(index);
    }
  }
  found.names = suggester_names(suggester);
  return found;
}

std::vector<std::string> existing_manuals(const LookupSettings& ctx) {
  std::vector<std::string> manuals;
  std::unordered_set<std::string> met;  // the manuals named so far
  const std::string every = "*" + std::string(kIndexExtension);
  for (const std::string& dir : search_directories(ctx)) {
    for (const std::string& name : find_index_files(dir, every)) {
      std::string manual = name.substr(0, name.size() - kIndexExtension.size());
      if (met.insert(manual).second) manuals.push_back(std::move(manual));
    }
  }
  return manuals;
}

int count_index_files(const LookupSettings& ctx, const std::string& mdf_pattern) {
  std::unordered_set<std::string> met;
  for (const std::string& dir : search_directories(ctx))
    for (const std::string& name : find_index_files(dir, mdf_pattern)) met.insert(dir + name);
  return static_cast<int>(met.size());
}

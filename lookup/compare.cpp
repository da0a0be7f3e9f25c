// Two editions of a manual compared entry by entry: their manuals and entries paired through
// the index files, the paired entries' printed texts read side by side, and a line diff of each
// section that differs.
#include <algorithm>
#include <string.h>
#include <unordered_map>

#include "common/text.h"
#include "common/text_reader.h"
#include "lookup/index_files.h"
#include "lookup/index_header.h"
#include "lookup/lookup.h"
#include "lookup/page.h"
#include "lookup/problem.h"
#include "platform/platform.h"

namespace {

// ---- pairing ---------------------------------------------------------------------------------

std::string folded(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = ascii_lower(c);
  return s;
}

std::string_view names_field(const CatalogManual& manual, const CatalogEntry& e) {
  return std::string_view(manual.text).substr(e.text_at, e.names_size);
}

std::string_view name_of(const CatalogManual& manual, const CatalogEntry& e, uint32_t k) {
  const NameSpan& span = manual.names[e.first_name + k];
  return std::string_view(manual.text).substr(span.at, span.size);
}

// The names of |e|, ASCII folded, sorted and each once: what "the same names" compares.
std::vector<std::string> name_set(const CatalogManual& manual, const CatalogEntry& e) {
  std::vector<std::string> names;
  for (uint32_t k = 0; k < e.name_count; ++k) names.push_back(folded(name_of(manual, e, k)));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Whether one of |keywords| matches a name of |e|; true when there are none.
bool wanted(const CatalogManual& manual, const CatalogEntry& e, const std::vector<std::string>& keywords) {
  if (keywords.empty()) return true;
  for (uint32_t k = 0; k < e.name_count; ++k)
    for (const std::string& keyword : keywords)
      if (wildcard_match(keyword, name_of(manual, e, k))) return true;
  return false;
}

// The entries of a manual by a name of theirs, ASCII folded, each list in index order.
using NameIndex = std::unordered_map<std::string, std::vector<uint32_t>>;

// The first entry of |candidates| that is not yet paired, or npos.
size_t first_free(const std::vector<uint32_t>* candidates, const std::vector<bool>& paired) {
  if (!candidates) return std::string::npos;
  for (uint32_t i : *candidates)
    if (!paired[i]) return i;
  return std::string::npos;
}

// ---- reading the compared texts ----------------------------------------------------------------

constexpr std::string_view kIdeographicSpace = "\x81\x40";

// The size of |line| without the blanks that end it: spaces and tabs, and the ideographic space
// where it stands at a character start (walked from the line's first byte, as every rule of
// blanks walks).
size_t trimmed_size(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  if (end < 2 || line.substr(end - 2, 2) != kIdeographicSpace) return end;
  size_t kept = 0;
  for (size_t pos = 0; pos < end;) {
    const size_t n = sjis_char_length(line, pos);
    const bool blank = line[pos] == ' ' || line[pos] == '\t' || (n == 2 && line.substr(pos, 2) == kIdeographicSpace);
    pos += n;
    if (!blank) kept = pos;
  }
  return kept;
}

// One manual text read for a comparison: opened at its first entry and kept open, so that
// entries in the order of their offsets are read as one pass.
struct ManualText {
  const CatalogManual* manual = nullptr;
  TextReader reader;
  bool opened = false;
};

// Appends the compared text of the entry of |line_count| pieces at |offset| to |text|.
std::optional<Problem> read_compared(ManualText& m, int64_t offset, int32_t line_count, std::string& text) {
  const std::string& path = m.manual->manual_path;
  text.clear();
  if (!m.opened) {
    if (!reader_open(m.reader, path)) return make_problem(ProblemKind::kManualOpen, path);
    m.opened = true;
  }
  // The next entry in the manual mostly begins where the last one ended: no seek, no new block.
  if (reader_tell(m.reader) != offset && !reader_seek(m.reader, offset))
    return make_problem(ProblemKind::kManualSeek, path);
  bool gap = false;
  size_t line_start = 0;
  for (int32_t i = 0; i < line_count; ++i) {
    const std::string_view piece = reader_next(m.reader, kPieceMax);
    if (piece.empty()) {
      // What was read is not the page; the next entry seeks afresh.
      reader_seek(m.reader, offset);
      return make_problem(ProblemKind::kManualRead, path);
    }
    if (show_piece(*m.manual->rules, gap, piece) == PieceShown::kDropped) continue;
    text.append(piece);
    if (text.back() == '\n') {
      text.resize(line_start + trimmed_size(std::string_view(text).substr(line_start, text.size() - 1 - line_start)));
      text += '\n';
      line_start = text.size();
    }
  }
  if (line_start < text.size()) {
    text.resize(line_start + trimmed_size(std::string_view(text).substr(line_start)));
    text += '\n';
  }
  return std::nullopt;
}

// ---- the line diff -----------------------------------------------------------------------------

enum class Edit : char { kKeep, kDelete, kInsert };

// The shortest edit script from a[0, n) to b[0, m) where same(i, j) tells that a[i] equals b[j]
// (Myers' O(ND) search, after the common head and tail are taken off). When it would take more
// than kMaxDiffEdits edits, the middle is all deleted and then all inserted.
template <typename Same>
std::vector<Edit> edit_script(size_t n, size_t m, Same same) {
  size_t head = 0;
  while (head < n && head < m && same(head, head)) ++head;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail)) ++tail;
  const long rows = static_cast<long>(n - head - tail);
  const long cols = static_cast<long>(m - head - tail);

  std::vector<Edit> script(head, Edit::kKeep);
  std::vector<Edit> middle;
  const long limit = std::min<long>(rows + cols, static_cast<long>(kMaxDiffEdits));
  // trace[d][k + d]: the furthest x on diagonal k after d edits.
  std::vector<std::vector<long>> trace;
  std::vector<long> v(2 * static_cast<size_t>(limit) + 3, 0);
  const long off = limit + 1;
  long found = -1;
  for (long d = 0; d <= limit && found < 0; ++d) {
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      long y = x - k;
      while (x < rows && y < cols && same(head + x, head + y)) ++x, ++y;
      v[off + k] = x;
      if (x >= rows && y >= cols) found = d;
    }
    trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
  }
  if (found < 0) {
    middle.assign(rows, Edit::kDelete);
    middle.insert(middle.end(), cols, Edit::kInsert);
  } else {
    long x = rows, y = cols;
    for (long d = found; d > 0; --d) {
      const std::vector<long>& prev = trace[d - 1];
      auto at = [&](long k) { return prev[k + d - 1]; };
      const long k = x - y;
      const long prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
      const long prev_x = at(prev_k), prev_y = prev_x - prev_k;
      while (x > prev_x && y > prev_y) middle.push_back(Edit::kKeep), --x, --y;
      middle.push_back(prev_k == k + 1 ? Edit::kInsert : Edit::kDelete);
      x = prev_x;
      y = prev_y;
    }
    while (x > 0 && y > 0) middle.push_back(Edit::kKeep), --x, --y;
    std::reverse(middle.begin(), middle.end());
  }
  script.insert(script.end(), middle.begin(), middle.end());
  script.insert(script.end(), tail, Edit::kKeep);
  return script;
}

// The lines of a compared text and where each begins.
struct Lines {
  std::vector<std::string_view> lines;
  std::vector<size_t> starts;
};

Lines lines_of(std::string_view text) {
  Lines l;
  l.lines = printed_lines(text);
  size_t at = 0;
  for (std::string_view line : l.lines) {
    l.starts.push_back(at);
    at += line.size() + 1;
  }
  return l;
}

// The index of the line that begins at byte |at| (or the line count at the text's end).
size_t line_at(const Lines& l, size_t at) {
  return static_cast<size_t>(std::lower_bound(l.starts.begin(), l.starts.end(), at) - l.starts.begin());
}

// A section as a run of lines: [first, last), its heading line first when it has one.
struct SectionLines {
  std::string_view heading;
  SectionKind kind;
  size_t first;
  size_t body;
  size_t last;
};

std::vector<SectionLines> section_lines(std::string_view text, const Lines& l) {
  std::vector<SectionLines> out;
  for (const EntrySection& s : entry_sections(text))
    out.push_back({s.heading, s.kind, line_at(l, s.begin), line_at(l, s.body), line_at(l, s.end)});
  return out;
}

// Appends the hunks of the lines a[a0, a1) against b[b0, b1) of one section to |hunks|.
void diff_lines(const Lines& a, size_t a0, size_t a1, const Lines& b, size_t b0, size_t b1, const SectionLines& section,
                std::vector<DiffHunk>& hunks) {
  const std::vector<Edit> script = edit_script(a1 - a0, b1 - b0, [&](size_t i, size_t j) {
    return a.lines[a0 + i] == b.lines[b0 + j];
  });
  // The old and new line before each step of the script.
  std::vector<size_t> ai(script.size() + 1), bi(script.size() + 1);
  ai[0] = a0;
  bi[0] = b0;
  for (size_t s = 0; s < script.size(); ++s) {
    ai[s + 1] = ai[s] + (script[s] != Edit::kInsert);
    bi[s + 1] = bi[s] + (script[s] != Edit::kDelete);
  }
  const size_t context = static_cast<size_t>(kDiffContext);
  size_t s = 0;
  while (s < script.size()) {
    if (script[s] == Edit::kKeep) {
      ++s;
      continue;
    }
    // A hunk: from |context| steps before this change to |context| after the last change that
    // stands within twice that of the one before.
    const size_t begin = s > context ? s - context : 0;
    size_t end = s;
    for (size_t t = s; t < script.size(); ++t) {
      if (script[t] == Edit::kKeep) {
        if (t - end >= 2 * context) break;
        continue;
      }
      end = t + 1;
    }
    const size_t stop = std::min(script.size(), end + context);
    DiffHunk hunk;
    hunk.heading = std::string(section.heading);
    hunk.kind = section.kind;
    hunk.old_count = static_cast<int32_t>(ai[stop] - ai[begin]);
    hunk.new_count = static_cast<int32_t>(bi[stop] - bi[begin]);
    hunk.old_start = static_cast<int32_t>(ai[begin]) + (hunk.old_count > 0);
    hunk.new_start = static_cast<int32_t>(bi[begin]) + (hunk.new_count > 0);
    for (size_t t = begin; t < stop; ++t) {
      switch (script[t]) {
        case Edit::kKeep: hunk.lines.push_back({' ', std::string(a.lines[ai[t]])}); break;
        case Edit::kDelete: hunk.lines.push_back({'-', std::string(a.lines[ai[t]])}); break;
        case Edit::kInsert: hunk.lines.push_back({'+', std::string(b.lines[bi[t]])}); break;
      }
    }
    hunks.push_back(std::move(hunk));
    s = stop;
  }
}

}  // namespace

// ---- editions and their manuals ------------------------------------------------------------------

std::optional<Problem> open_edition(const std::string& path, Edition& edition) {
  edition.path = path;
  edition.single_file = host_is_regular_file(path);
  if (edition.single_file) {
    edition.catalog = load_index_file(path);
    return std::nullopt;
  }
  LookupSettings settings;
  settings.manual_dir = path;
  settings.manual_dir_only = true;
  std::shared_ptr<Catalog> catalog = load_catalog(settings);
  if (catalog->manuals.empty()) {
    Problem p = make_problem(ProblemKind::kIndexOpen, path);
    p.text = no_index_file_text(catalog->dirs);
    return p;
  }
  edition.catalog = std::move(catalog);
  return std::nullopt;
}

ManualPairs pair_manuals(const Edition& old_edition, const Edition& new_edition) {
  const std::vector<CatalogManual>& olds = old_edition.catalog->manuals;
  const std::vector<CatalogManual>& news = new_edition.catalog->manuals;
  ManualPairs result;
  std::vector<bool> old_paired(olds.size()), new_paired(news.size());
  auto pair = [&](uint32_t o, uint32_t n) {
    old_paired[o] = new_paired[n] = true;
    result.pairs.emplace_back(o, n);
  };
  if (old_edition.single_file && new_edition.single_file) {
    pair(0, 0);
    return result;
  }
  // By title first, then by file name, each manual once.
  for (int by_title = 1; by_title >= 0; --by_title) {
    for (uint32_t n = 0; n < news.size(); ++n) {
      if (new_paired[n]) continue;
      const std::string& key = by_title ? news[n].title : news[n].file_name;
      if (key.empty()) continue;
      for (uint32_t o = 0; o < olds.size(); ++o) {
        if (old_paired[o] || !equal_ignoring_ascii_case(by_title ? olds[o].title : olds[o].file_name, key)) continue;
        pair(o, n);
        break;
      }
    }
  }
  std::stable_sort(result.pairs.begin(), result.pairs.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  for (uint32_t o = 0; o < olds.size(); ++o)
    if (!old_paired[o]) result.only_old.push_back(o);
  for (uint32_t n = 0; n < news.size(); ++n)
    if (!new_paired[n]) result.only_new.push_back(n);
  return result;
}

// ---- entries ---------------------------------------------------------------------------------------

IndexComparison compare_indexes(const CatalogManual& old_manual, const CatalogManual& new_manual,
                                const std::vector<std::string>& keywords) {
  const std::vector<CatalogEntry>& olds = old_manual.entries;
  const std::vector<CatalogEntry>& news = new_manual.entries;
  std::vector<bool> old_in(olds.size()), new_in(news.size());
  for (uint32_t i = 0; i < olds.size(); ++i) old_in[i] = wanted(old_manual, olds[i], keywords);
  for (uint32_t i = 0; i < news.size(); ++i) new_in[i] = wanted(new_manual, news[i], keywords);

  NameIndex by_first, by_any;
  for (uint32_t i = 0; i < olds.size(); ++i) {
    if (olds[i].name_count == 0) continue;
    by_first[folded(name_of(old_manual, olds[i], 0))].push_back(i);
    for (uint32_t k = 0; k < olds[i].name_count; ++k) {
      std::vector<uint32_t>& list = by_any[folded(name_of(old_manual, olds[i], k))];
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
  auto find = [](const NameIndex& index, const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &it->second;
  };
  // An entry that a keyword leaves out of the report still pairs, so that a name kept in one
  // entry and dropped from another is not taken for an added entry.
  std::vector<bool> old_paired(olds.size());
  std::vector<size_t> partner(news.size(), std::string::npos);
  for (uint32_t n = 0; n < news.size(); ++n) {
    if (news[n].name_count == 0) continue;
    const size_t o = first_free(find(by_first, folded(name_of(new_manual, news[n], 0))), old_paired);
    if (o == std::string::npos) continue;
    partner[n] = o;
    old_paired[o] = true;
  }
  for (uint32_t n = 0; n < news.size(); ++n) {
    for (uint32_t k = 0; partner[n] == std::string::npos && k < news[n].name_count; ++k) {
      const size_t o = first_free(find(by_any, folded(name_of(new_manual, news[n], k))), old_paired);
      if (o == std::string::npos) continue;
      partner[n] = o;
      old_paired[o] = true;
    }
  }

  IndexComparison result;
  for (uint32_t n = 0; n < news.size(); ++n) {
    if (partner[n] == std::string::npos) {
      if (new_in[n]) result.added.push_back(n);
      continue;
    }
    const uint32_t o = static_cast<uint32_t>(partner[n]);
    if (!new_in[n] && !old_in[o]) continue;
    const EntryPair pair{o, n};
    result.paired.push_back(pair);
    if (names_field(old_manual, olds[o]) != names_field(new_manual, news[n]) &&
        name_set(old_manual, olds[o]) != name_set(new_manual, news[n]))
      result.renamed.push_back(pair);
  }
  for (uint32_t o = 0; o < olds.size(); ++o)
    if (!old_paired[o] && old_in[o]) result.removed.push_back(o);
  return result;
}

// ---- texts -----------------------------------------------------------------------------------------

std::vector<DiffHunk> diff_entry_texts(std::string_view old_text, std::string_view new_text) {
  const Lines a = lines_of(old_text), b = lines_of(new_text);
  const std::vector<SectionLines> sa = section_lines(old_text, a), sb = section_lines(new_text, b);
  // Sections pair by their headings, in order; the untitled one with the untitled one.
  const std::vector<Edit> script =
      edit_script(sa.size(), sb.size(), [&](size_t i, size_t j) { return sa[i].heading == sb[j].heading; });
  std::vector<DiffHunk> hunks;
  size_t i = 0, j = 0;
  for (Edit step : script) {
    switch (step) {
      case Edit::kKeep:
        diff_lines(a, sa[i].body, sa[i].last, b, sb[j].body, sb[j].last, sb[j], hunks);
        ++i, ++j;
        break;
      case Edit::kDelete:
        diff_lines(a, sa[i].first, sa[i].last, b, sb.empty() || j == 0 ? 0 : sb[j - 1].last,
                   sb.empty() || j == 0 ? 0 : sb[j - 1].last, sa[i], hunks);
        ++i;
        break;
      case Edit::kInsert:
        diff_lines(a, i == 0 ? 0 : sa[i - 1].last, i == 0 ? 0 : sa[i - 1].last, b, sb[j].first, sb[j].last, sb[j],
                   hunks);
        ++j;
        break;
    }
  }
  return hunks;
}

std::optional<Problem> read_compared_text(const CatalogManual& manual, uint32_t entry, std::string& text) {
  ManualText m;
  m.manual = &manual;
  const CatalogEntry& e = manual.entries[entry];
  std::optional<Problem> problem = read_compared(m, e.offset, e.line_count, text);
  if (m.opened) reader_close(m.reader);
  return problem;
}

std::optional<Problem> compare_texts(const CatalogManual& old_manual, const CatalogManual& new_manual,
                                     const std::vector<EntryPair>& pairs,
                                     const std::function<bool(const EntryChange&)>& changed) {
  ManualText old_text, new_text;
  old_text.manual = &old_manual;
  new_text.manual = &new_manual;
  std::string a, b;
  std::optional<Problem> problem;
  for (const EntryPair& pair : pairs) {
    const CatalogEntry& o = old_manual.entries[pair.old_entry];
    const CatalogEntry& n = new_manual.entries[pair.new_entry];
    if ((problem = read_compared(old_text, o.offset, o.line_count, a))) break;
    if ((problem = read_compared(new_text, n.offset, n.line_count, b))) break;
    if (a == b) continue;
    EntryChange change{pair, diff_entry_texts(a, b)};
    if (!changed(change)) break;
  }
  if (old_text.opened) reader_close(old_text.reader);
  if (new_text.opened) reader_close(new_text.reader);
  return problem;
}

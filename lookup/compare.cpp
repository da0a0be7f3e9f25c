// Two editions of a manual compared entry by entry: their manuals and entries paired through
// the index files, the paired entries' printed texts read side by side, and a line diff of each
// section that differs.
#include <algorithm>
#include <string.h>

#include <bit>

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

// The number of names of |e| (an entry of |manual|): they run up to the next entry's first.
uint32_t name_count(const CatalogManual& manual, const CatalogEntry& e) {
  const size_t i = static_cast<size_t>(&e - manual.entries.data());
  const size_t end = i + 1 < manual.entries.size() ? manual.entries[i + 1].first_name : manual.names.size();
  return static_cast<uint32_t>(end - e.first_name);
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
  for (uint32_t k = 0; k < name_count(manual, e); ++k) names.push_back(folded(name_of(manual, e, k)));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Whether one of |keywords| matches a name of |e|; true when there are none.
bool wanted(const CatalogManual& manual, const CatalogEntry& e, const std::vector<std::string>& keywords) {
  if (keywords.empty()) return true;
  for (uint32_t k = 0; k < name_count(manual, e); ++k)
    for (const std::string& keyword : keywords)
      if (wildcard_match(keyword, name_of(manual, e, k))) return true;
  return false;
}

// The entries of a manual by a name of theirs: the names' hashes (name_hash, ASCII case
// folded) sorted, each with its entry, in index order within a hash.
struct NameKeyOf {
  uint64_t hash;
  uint32_t entry;
  uint32_t name;  // the name's place among the manual's names
  bool operator<(const NameKeyOf& o) const { return hash != o.hash ? hash < o.hash : entry < o.entry; }
};

// The first entry not yet paired that has |name| among the keys |keys| (of |manual|), or npos.
size_t first_free(const CatalogManual& manual, const std::vector<NameKeyOf>& keys, std::string_view name,
                  const std::vector<bool>& paired) {
  const uint64_t hash = name_hash(name);
  auto it = std::lower_bound(keys.begin(), keys.end(), NameKeyOf{hash, 0, 0});
  for (; it != keys.end() && it->hash == hash; ++it) {
    if (paired[it->entry]) continue;
    const NameSpan& span = manual.names[it->name];
    if (equal_ignoring_ascii_case(std::string_view(manual.text).substr(span.at, span.size), name)) return it->entry;
  }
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

// ---- digests of the compared texts, in one pass over a manual -------------------------------------


// A stored line longer than this may make more than one piece; its entry is read piece by piece.
constexpr size_t kLongStoredLine = kPieceMax - 1;

// A 64-bit digest of a compared text, fed line by line: the words of the lines go round four
// lanes, each word xored in, rotated and multiplied, so that the multiplications of one line
// and the next overlap instead of waiting for each other (a line costs a few nanoseconds, the
// pass over a manual no more than its reading). The rotation carries every bit of a word into
// the low bits that the next multiplication spreads, so that two changed bytes do not cancel.
struct TextDigest {
  static constexpr uint64_t kOdd = 0x9FB21C651E98DF25ull;
  uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  uint64_t bytes = 0;

  static uint64_t word(const char* p) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
  }
  static uint64_t step(uint64_t h, uint64_t w) {
    h ^= w;
    return ((h << 29) | (h >> 35)) * kOdd;
  }
  void add_line(const char* p, size_t n) {
    // The lanes in registers for the line: word i of the line goes to lane i % 4.
    uint64_t a = lane[0], b = lane[1], c = lane[2], d = lane[3];
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
      a = step(a, word(p + i));
      b = step(b, word(p + i + 8));
      c = step(c, word(p + i + 16));
      d = step(d, word(p + i + 24));
    }
    if (i + 8 <= n) a = step(a, word(p + i)), i += 8;
    if (i + 8 <= n) b = step(b, word(p + i)), i += 8;
    if (i + 8 <= n) c = step(c, word(p + i)), i += 8;
    // The last bytes and the line's length in one word: every line end counts. A line of eight
    // bytes or more gives them as the end of the word that ends with the line.
    uint64_t rest = 0;
    if (i < n && n >= 8) {
      // The word's last n - i bytes in memory: its high bytes on a little-endian processor, its
      // low ones on a big-endian one.
      const uint64_t w = word(p + n - 8);
      const unsigned keep = static_cast<unsigned>(8 * (n - i));
      rest = std::endian::native == std::endian::little ? w >> (64 - keep) : w & ((uint64_t{1} << keep) - 1);
    } else {
      for (size_t j = 0; i + j < n; ++j) rest |= static_cast<uint64_t>(static_cast<unsigned char>(p[i + j])) << (8 * j);
    }
    d = step(d, rest ^ (static_cast<uint64_t>(n) << 48));
    lane[0] = a, lane[1] = b, lane[2] = c, lane[3] = d;
    bytes += n + 1;
  }
  uint64_t value() const {
    uint64_t h = bytes;
    for (uint64_t l : lane) {
      h = step(h, l);
      h ^= h >> 31;
    }
    return h;
  }
};

// Whether |rules| drop the line |content| (a stored line without its line end), as
// is_filtered_line drops the piece the reader makes of it. Most lines are let through by their
// first bytes alone (could_drop_line); the others are given to is_filtered_line as a piece.
bool drops_line(const SkipRules& rules, std::string_view content, std::string& scratch) {
  if (!could_drop_line(rules, content)) return false;
  scratch.assign(content);
  scratch += '\n';
  return is_filtered_line(rules, scratch);
}

// What the pass over a manual found for each of its entries.
struct Digests {
  std::vector<uint64_t> value;  // the digest of each entry's compared text
  std::vector<uint8_t> known;   // the digest was taken; else the entry is read alone
};

// Takes the digests of the entries |order| (indexes of |manual|'s entries, in the order of
// their offsets) in one pass over the manual text from the first of them. An entry that the
// pass cannot take whole as stored lines of one piece each (a long line, a position inside a
// line or before the last entry's end, a file that ends, fails or holds a 0x1A early) is left
// unknown, to be read alone.
void take_digests(const CatalogManual& manual, const uint32_t* order, size_t count, Digests& digests) {
  const std::vector<CatalogEntry>& entries = manual.entries;
  TextReader reader;
  if (count == 0 || !reader_open(reader, manual.manual_path)) return;
  std::string scratch;
  reader_seek(reader, entries[order[0]].offset);
  RawLines block;
  size_t cursor = 0;      // the next line of |block|
  int64_t position = 0;   // the stored position of that line
  bool ended = false;     // no more whole lines come
  auto next_line = [&](std::string_view& line) {
    if (cursor == block.size) {
      if (ended) return false;
      position = reader_tell(reader);
      block = reader_lines(reader);
      cursor = 0;
      if (block.size == 0) {
        ended = true;
        return false;
      }
    }
    const size_t end = cursor + find_line_end(block.data + cursor, block.size - cursor) + 1;
    line = std::string_view(block.data + cursor, end - cursor);
    position += static_cast<int64_t>(line.size());
    cursor = end;
    return true;
  };
  int64_t line_start = entries[order[0]].offset;  // the stored position of the next line
  std::string_view line;
  const SkipRules& rules = *manual.rules;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t i = order[k];
    const CatalogEntry& e = entries[i];
    while (line_start < e.offset && next_line(line)) line_start = position;
    if (line_start != e.offset) continue;
    TextDigest digest;
    bool whole = true;
    for (int32_t n = 0; n < e.line_count; ++n) {
      if (!next_line(line)) {
        whole = false;
        break;
      }
      line_start = position;
      if (line.size() > kLongStoredLine) {
        whole = false;
        break;
      }
      // The line without its line end (CR LF or LF), as the reader would deliver it before its '\n'.
      std::string_view content = line.substr(0, line.size() - 1);
      if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
      // A dropped line leaves nothing, the empty line of its run included.
      if (drops_line(rules, content, scratch)) continue;
      digest.add_line(content.data(), trimmed_size(content));
    }
    if (!whole) continue;
    digests.value[i] = digest.value();
    digests.known[i] = 1;
  }
  // Bytes delivered before a failed read are not known to be the file's.
  if (reader_failed(reader))
    for (size_t k = 0; k < count; ++k) digests.known[order[k]] = false;
  reader_close(reader);
}

// Takes the digests of the entries of |manual| that |needed| marks, in one pass over its text
// in the order of their offsets.
void take_manual_digests(const CatalogManual& manual, const std::vector<uint8_t>& needed, Digests& digests) {
  digests.value.assign(manual.entries.size(), 0);
  digests.known.assign(manual.entries.size(), 0);
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < manual.entries.size(); ++i)
    if (needed[i]) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return manual.entries[a].offset < manual.entries[b].offset; });
  take_digests(manual, order.data(), order.size(), digests);
}

// Takes the digests of the marked entries of both manuals, one manual after the other.
void take_all_digests(const CatalogManual& old_manual, const std::vector<uint8_t>& old_needed, Digests& old_digests,
                      const CatalogManual& new_manual, const std::vector<uint8_t>& new_needed, Digests& new_digests) {
  take_manual_digests(old_manual, old_needed, old_digests);
  take_manual_digests(new_manual, new_needed, new_digests);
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

Editions open_editions(const std::string& old_path, const std::string& new_path) {
  Editions e;
  e.old_problem = open_edition(old_path, e.old_edition);
  e.new_problem = open_edition(new_path, e.new_edition);
  return e;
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

  std::vector<NameKeyOf> by_first, by_any;
  for (uint32_t i = 0; i < olds.size(); ++i) {
    const CatalogEntry& e = olds[i];
    for (uint32_t k = 0, count = name_count(old_manual, e); k < count; ++k) {
      const NameKeyOf key{name_hash(name_of(old_manual, e, k)), i, e.first_name + k};
      if (k == 0) by_first.push_back(key);
      by_any.push_back(key);
    }
  }
  std::sort(by_first.begin(), by_first.end());
  std::sort(by_any.begin(), by_any.end());
  // An entry that a keyword leaves out of the report still pairs, so that a name kept in one
  // entry and dropped from another is not taken for an added entry.
  std::vector<bool> old_paired(olds.size());
  std::vector<size_t> partner(news.size(), std::string::npos);
  for (uint32_t n = 0; n < news.size(); ++n) {
    if (name_count(new_manual, news[n]) == 0) continue;
    const size_t o = first_free(old_manual, by_first, name_of(new_manual, news[n], 0), old_paired);
    if (o == std::string::npos) continue;
    partner[n] = o;
    old_paired[o] = true;
  }
  for (uint32_t n = 0; n < news.size(); ++n) {
    for (uint32_t k = 0; partner[n] == std::string::npos && k < name_count(new_manual, news[n]); ++k) {
      const size_t o = first_free(old_manual, by_any, name_of(new_manual, news[n], k), old_paired);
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
  // One pass over each manual takes the digests of the paired entries; only a pair whose
  // digests differ, or that a pass could not take, is read again to be compared line by line.
  std::vector<uint8_t> old_needed(old_manual.entries.size()), new_needed(new_manual.entries.size());
  for (const EntryPair& pair : pairs) {
    old_needed[pair.old_entry] = 1;
    new_needed[pair.new_entry] = 1;
  }
  Digests old_digests, new_digests;
  take_all_digests(old_manual, old_needed, old_digests, new_manual, new_needed, new_digests);

  ManualText old_text, new_text;
  old_text.manual = &old_manual;
  new_text.manual = &new_manual;
  std::string a, b;
  std::optional<Problem> problem;
  for (const EntryPair& pair : pairs) {
    if (old_digests.known[pair.old_entry] && new_digests.known[pair.new_entry] &&
        old_digests.value[pair.old_entry] == new_digests.value[pair.new_entry])
      continue;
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

// The snapshot of the manuals and the searches over it.
#include "web/catalog.h"

#include <string.h>

#include <algorithm>

#include "common/text.h"
#include "web/fold.h"

namespace {

// The file name extension of index files, which a manual's name leaves out.
constexpr std::string_view kIndexExtension = ".MDF";

// The ideographic space is missing here because it takes two bytes; each_name_of tests for it on
// its own.
bool is_name_blank(char c) { return c == ' ' || c == '\t' || c == ','; }

// The 32-bit hash of a name that the keys are sorted by: name_hash folded to 32 bits.
uint32_t key_hash(std::string_view name) {
  const uint64_t h = name_hash(name);
  // The high half is mixed into the low one, so both halves count. Two different names can still
  // share a key, which is why the callers of keys_of go on to compare the text.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Lists the names of |manual|'s entry |i| into its name keys.
void add_names(Manual& manual, uint32_t i) {
  const CatalogEntry& e = manual.entries[i];
  const std::string_view field = std::string_view(manual.text).substr(e.text_at, e.names_size);
  each_name_of(field, [&](size_t at, size_t size) {
    // The position is kept relative to the whole of Manual::text: a name at 8 of a field that
    // starts at 100 is stored as 108. Offsets, unlike pointers, stay right when the vector of
    // manuals grows and moves its elements.
    manual.names.push_back({key_hash(field.substr(at, size)), i, static_cast<uint32_t>(e.text_at + at),
                            static_cast<uint32_t>(size)});
  });
}

// ASCII case folded byte order.
int compare_folded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The bytes are compared unsigned, so that Shift-JIS lead bytes order above ASCII even where
    // char is signed.
    const unsigned char x = static_cast<unsigned char>(ascii_upper(a[i]));
    const unsigned char y = static_cast<unsigned char>(ascii_upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text begins with the other, the shorter comes first: "str" against "strcpy" gives -1.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The view points into |manual|'s text and lasts as long as that text is unchanged.
std::string_view key_text(const Manual& manual, const NameKey& key) {
  return std::string_view(manual.text).substr(key.at, key.size);
}

// Reads the index file |path| of directory |dir| into |manual|.
void load_manual(const std::string& dir, const std::string& file_name, int64_t lines, int64_t file_size, Manual& manual) {
  // Room for all at once: the lines the survey counted, and the index file's size as the
  // bound of its names and descriptions.
  manual.entries.reserve(static_cast<size_t>(lines));
  manual.text.reserve(static_cast<size_t>(file_size));
  manual.folded.reserve(static_cast<size_t>(file_size));
  manual.file_name = file_name;
  // The name must be at least as long as the extension, or the subtraction would wrap; index_files
  // asks for names that match "*.MDF". "T.MDF" becomes "T".
  manual.name = file_name.substr(0, file_name.size() - kIndexExtension.size());
  // No separator is put in between, so |dir| must end with one.
  manual.path = dir + file_name;
  CoreIndexHead head;
  std::string problem;
  const bool read = core_read_index(
      manual.path, head,
      [&manual](const CoreIndexLine& line) {
        CatalogEntry e;
        e.offset = line.offset;
        e.line_count = line.line_count;
        // Taken before the appends, so it is where the names field starts. The description follows
        // directly, which is why it has a size but no position of its own.
        e.text_at = static_cast<uint32_t>(manual.text.size());
        e.names_size = static_cast<uint32_t>(line.names.size());
        e.description_size = static_cast<uint32_t>(line.description.size());
        manual.text.append(line.names);
        manual.text.append(line.description);
        // The folded text needs its own positions and sizes because folding can change the byte
        // length, as between a two-byte full-width letter and its one-byte form.
        e.folded_at = static_cast<uint32_t>(manual.folded.size());
        fold_widths(line.names, manual.folded);
        e.folded_names_size = static_cast<uint32_t>(manual.folded.size() - e.folded_at);
        fold_widths(line.description, manual.folded);
        // Sizes come from how far the folded text grew. If it was 100 bytes long, then 120 after
        // the names and 150 after the description, the entry gets position 100 and sizes 20 and
        // 30.
        e.folded_description_size = static_cast<uint32_t>(manual.folded.size() - e.folded_at - e.folded_names_size);
        manual.entries.push_back(e);
      },
      problem);
  // The head is copied even after a failed read, since load_catalog uses the title to stamp the
  // manual text and the entry is still listed.
  manual.title = head.title;
  manual.rules = head.rules;
  manual.manual_path = dir + head.title;
  // Counted before the entries are cleared below, so a faulty index file still reports the lines
  // read up to the fault.
  manual.lines = static_cast<int64_t>(manual.entries.size());
  manual.usable = read;
  // Lines taken before the fault must not be found. find_entries, has_name and closest_names do
  // not test |usable|; they rely on the entries and name keys being empty here.
  if (!read) {
    manual.problem = problem;
    manual.text.clear();
    manual.folded.clear();
    manual.entries.clear();
    return;
  }
  // A guess of one and a half names per entry. It saves reallocations and is no limit.
  manual.names.reserve(manual.entries.size() + manual.entries.size() / 2);
  for (uint32_t i = 0; i < manual.entries.size(); ++i) add_names(manual, i);
  // keys_of searches by binary search, so the keys must be in hash order and stay unchanged
  // afterwards.
  std::sort(manual.names.begin(), manual.names.end(), [](const NameKey& a, const NameKey& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.entry < b.entry;
  });
}

// Every index file of the directories: the directory and file name, in search order.
std::vector<std::pair<std::string, std::string>> index_files(const std::vector<std::string>& dirs) {
  // load_catalog and catalog_stamps both take their order from here, so their lists of stamps can
  // be compared element by element.
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& dir : dirs)
    for (const std::string& name : core_index_files(dir, "*.MDF")) files.emplace_back(dir, name);
  return files;
}

// The keys of |manual| that equal |name| but for ASCII letter case.
std::pair<std::vector<NameKey>::const_iterator, std::vector<NameKey>::const_iterator> keys_of(
    const Manual& manual, std::string_view name) {
  // The hash ignores ASCII letter case, but it can also bring in unrelated names with the same 32
  // bits. find_entries and has_name therefore confirm each key with compare_folded.
  const uint32_t hash = key_hash(name);
  auto first = std::lower_bound(manual.names.begin(), manual.names.end(), hash,
                                [](const NameKey& k, uint32_t h) { return k.hash < h; });
  auto last = first;
  while (last != manual.names.end() && last->hash == hash) ++last;
  // For an unknown hash both iterators stand at the same place, which makes an empty range.
  return {first, last};
}

// Whether |pattern| occurs in |field| at a character start.
bool field_holds(std::string_view field, std::string_view pattern) {
  // A Shift-JIS trail byte can have the value of an ASCII letter: the second byte of "ア" is "A". A
  // plain byte search would report such halves of characters.
  return find_at_char(field, pattern) != std::string_view::npos;
}

}  // namespace

// Stamps the index files without reading them, to be compared with Catalog::stamps. Changes of the
// manual texts are found by manuals_changed.
std::vector<std::pair<std::string, std::optional<FileStamp>>> catalog_stamps(const CoreSettings& settings) {
  std::vector<std::pair<std::string, std::optional<FileStamp>>> stamps;
  for (const auto& [dir, name] : index_files(core_directories(settings))) {
    const std::string path = dir + name;
    stamps.emplace_back(path, host_file_stamp(path));
  }
  return stamps;
}

std::shared_ptr<Catalog> load_catalog(const CoreSettings& settings) {
  auto catalog = std::make_shared<Catalog>();
  catalog->dirs = core_directories(settings);
  const std::vector<CoreSurveyLine> survey = core_survey(settings);
  for (const auto& [dir, name] : index_files(catalog->dirs)) {
    // The stamp is taken before the file is read. If the file changes in between, the snapshot
    // holds the older stamp and the next comparison shows a difference; the other order would hide
    // the change.
    const std::optional<FileStamp> stamp = host_file_stamp(dir + name);
    catalog->stamps.emplace_back(dir + name, stamp);
    const CoreSurveyLine* surveyed = nullptr;
    for (const CoreSurveyLine& line : survey)
      if (line.path == dir + name) surveyed = &line;
    // This reference is good for the current round only, as the next emplace_back may move the
    // manuals.
    Manual& manual = catalog->manuals.emplace_back();
    // The line count and the size serve to reserve room, so 0 for a file without survey line or
    // stamp does no harm.
    load_manual(dir, name, surveyed ? surveyed->lines : 0, stamp ? stamp->size : 0, manual);
    if (surveyed) manual.notes = surveyed->notes;
    // Without a title, manual_path would be just the directory, so there is no manual text to
    // stamp.
    if (!manual.title.empty()) catalog->manual_stamps.emplace_back(manual.manual_path, host_file_stamp(manual.manual_path));
    // A file that the survey found sound but that changed before it was read here.
    if (!manual.usable && manual.notes.empty()) manual.notes = "index data error";
  }
  return catalog;
}

// Walks the field in turns of skipping separators and measuring a run. In " strcpy strncpy " it
// reports position 1 with size 6, then 8 with size 7; the blank at the end yields an empty run,
// which is not reported.
void each_name_of(std::string_view field, const std::function<void(size_t at, size_t size)>& each) {
  size_t pos = 0;
  while (pos < field.size()) {
    // Blanks and commas may mix freely, so "a, ,b" gives two names and no empty one. The outer
    // loop advances because skip_blanks passes over the same blanks that end a name below.
    pos = skip_blanks(field, pos);
    while (pos < field.size() && field[pos] == ',') pos = skip_blanks(field, pos + 1);
    size_t end = pos;
    // The bytes 81 40 are the ideographic space. The loop steps by whole characters, so a trail
    // byte 81 followed by "@" is not mistaken for it.
    while (end < field.size() && !is_name_blank(field[end]) &&
           !(static_cast<unsigned char>(field[end]) == 0x81 && end + 1 < field.size() &&
             static_cast<unsigned char>(field[end + 1]) == 0x40))
      end += sjis_char_length(field, end);
    if (end > pos) each(pos, end - pos);
    pos = end;
  }
}

bool manuals_changed(const Catalog& catalog) {
  // The stamps are compared as optionals, so a file that had none and now has one counts as
  // changed too.
  for (const auto& [path, stamp] : catalog.manual_stamps)
    if (host_file_stamp(path) != stamp) return true;
  return false;
}

// References stores this hash without the name's text, so a lookup there must hash the name in
// just this way. Changing the folding or the constants changes key_hash as well.
uint64_t name_hash(std::string_view name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : name) {
    h ^= static_cast<unsigned char>(ascii_upper(c));
    // The product wraps modulo 2 to the 64th, which is well defined for unsigned numbers.
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

// The Shift-JIS bytes of the heading marks and the two see-also headings.
constexpr std::string_view kHeadingOpen = "\x81\x79";   // 【
constexpr std::string_view kHeadingClose = "\x81\x7A";  // 】
// The closing mark belongs to the text compared, so a longer heading that merely begins with the
// same characters opens no section.
constexpr std::string_view kSeeAlsoHeadings[] = {
    "\x81\x79\x8E\x51\x8F\xC6\x81\x7A",                  // 【参照】
    "\x81\x79\x8A\xD6\x98\x41\x8D\x80\x96\xDA\x81\x7A",  // 【関連項目】
};

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_byte(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool see_also_line(std::string_view line, bool& in_section) {
  const std::string_view rest = line.substr(skip_blanks(line, 0));
  // A line with an opening mark but no closing one is no heading and leaves the section as it was.
  if (rest.starts_with(kHeadingOpen) && rest.find(kHeadingClose) != std::string_view::npos) {
    // A heading ends the section first and reopens it if it is one of the two, so a see-also
    // heading right after another keeps it open. The heading's own line then counts as cited,
    // which covers names written behind the heading.
    in_section = false;
    for (std::string_view heading : kSeeAlsoHeadings)
      if (rest.starts_with(heading)) in_section = true;
  }
  return in_section;
}

// For "memcpy(3)" at 0 the run ends at 6, the closing parenthesis stands at 8, and the result is 9
// with |name_size| 6. |name_size| is left untouched when 0 is returned.
size_t name_at(std::string_view line, size_t pos, size_t& name_size) {
  if (pos >= line.size() || !is_name_start(line[pos])) return 0;
  size_t end = pos + 1;
  while (end < line.size() && is_name_byte(line[end])) ++end;
  name_size = end - pos;
  // A section number: "(" a digit, letters and digits, ")".
  if (end + 2 < line.size() && line[end] == '(' && line[end + 1] >= '0' && line[end + 1] <= '9') {
    size_t close = end + 2;
    while (close < line.size() && is_name_byte(line[close])) ++close;
    if (close < line.size() && line[close] == ')') return close + 1 - pos;
  }
  // Parentheses that hold no section number are left to the caller: "f(x)" gives 1, and so does
  // "f(3" without its end.
  return name_size;
}

void each_see_also_name(std::string_view text, const std::function<void(std::string_view)>& each) {
  bool in_section = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Called for each line in order, outside sections too, because it carries the state from one
    // line to the next.
    if (see_also_line(line, in_section)) {
      for (size_t pos = 0; pos < line.size();) {
        size_t name_size = 0;
        if (const size_t whole = name_at(line, pos, name_size)) {
          each(line.substr(pos, name_size));
          // Moves past the section number as well, so that the scan goes on behind the closing
          // parenthesis.
          pos += whole;
        } else if (is_name_byte(line[pos])) {
          while (pos < line.size() && is_name_byte(line[pos])) ++pos;  // a run that is no name
        } else {
          // Whole characters are skipped, since a trail byte may look like a letter and would
          // start a false name.
          pos += sjis_char_length(line, pos);
        }
      }
    }
    // For a last line without a line end this goes one past the size, which ends the loop.
    start = end + 1;
  }
}

const References& catalog_references(const Catalog& catalog, const std::atomic<bool>& stop) {
  // The first caller does the reading while others wait in call_once. An incomplete result is
  // final as well: a later call returns it without reading again.
  std::call_once(catalog.references_once, [&catalog, &stop] {
    References& result = catalog.references;
    bool complete = true;
    for (uint32_t m = 0; m < catalog.manuals.size(); ++m) {
      const Manual& manual = catalog.manuals[m];
      if (!manual.usable) continue;
      std::vector<CoreEntryPlace> places;
      std::vector<uint32_t> order(manual.entries.size());
      for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
      // The places are handed over by rising offset, not in index order. |order| leads back from
      // the k-th place to its entry: with offsets 50, 10, 30 it is 1, 2, 0.
      std::stable_sort(order.begin(), order.end(), [&manual](uint32_t a, uint32_t b) {
        return manual.entries[a].offset < manual.entries[b].offset;
      });
      places.reserve(order.size());
      for (uint32_t i : order) places.push_back({manual.entries[i].offset, manual.entries[i].line_count});
      core_each_entry_text(manual.manual_path, manual.rules, places, [&](size_t k, std::string_view text) {
        // Tested once per entry text. Relaxed loads are enough, because the flags announce no
        // other data. Returning false ends this manual, and the following one tests the flags
        // again at its first text.
        if (stop.load(std::memory_order_relaxed) || catalog.retired.load(std::memory_order_relaxed)) {
          complete = false;
          return false;
        }
        each_see_also_name(text, [&](std::string_view name) {
          result.refs.push_back({name_hash(name), m, order[k]});
        });
        return true;
      });
    }
    // Sorting by hash brings the citations of a name together. Manual and entry break ties, so
    // that repeated citations become neighbours, as std::unique below needs.
    std::sort(result.refs.begin(), result.refs.end(), [](const Reference& a, const Reference& b) {
      return a.name_hash != b.name_hash ? a.name_hash < b.name_hash
                                        : a.manual != b.manual ? a.manual < b.manual : a.entry < b.entry;
    });
    // An entry that cites a name several times counts once.
    result.refs.erase(std::unique(result.refs.begin(), result.refs.end(),
                                  [](const Reference& a, const Reference& b) {
                                    return a.name_hash == b.name_hash && a.manual == b.manual && a.entry == b.entry;
                                  }),
                      result.refs.end());
    // The list lives as long as the snapshot and grows no more, so spare capacity would be held
    // for nothing.
    result.refs.shrink_to_fit();
    result.complete = complete;
  });
  return catalog.references;
}

Catalog::~Catalog() {
  // Must come before the join: the flag makes the reader stop at its next entry text, while a join
  // alone would wait for the whole reading.
  retired = true;
  // The thread uses the members of this object, so it has to end before they are destroyed.
  // Destroying a std::thread that is still joinable would end the program.
  if (reader.joinable()) reader.join();
}

// To be called at most once per snapshot, since assigning to a running std::thread ends the
// program. The thread holds a plain reference: a shared pointer could make it the last owner, and
// the destructor would then join its own thread.
void read_references_in_background(Catalog& catalog, const std::atomic<bool>& stop) {
  catalog.reader = std::thread([&catalog, &stop] { catalog_references(catalog, stop); });
}

std::vector<uint32_t> select_manuals(const Catalog& catalog, std::string_view mdf_pattern, std::string_view manual) {
  std::vector<uint32_t> selected;
  for (uint32_t m = 0; m < catalog.manuals.size(); ++m) {
    const Manual& candidate = catalog.manuals[m];
    if (!core_wildcard_match(mdf_pattern, candidate.file_name)) continue;
    if (!manual.empty() && !equal_ignoring_ascii_case(candidate.name, manual)) continue;
    selected.push_back(m);
  }
  return selected;
}

HitPage search_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view keyword, size_t page) {
  HitPage result;
  // varek -k: a '^' at the start and a '$' at the end stand for the blank around a name.
  std::string folded_keyword;
  fold_widths(keyword, folded_keyword);
  const std::string pattern = core_names_pattern(folded_keyword, true);
  // Pages count from 1, and 0 would wrap around. Page 3 skips 400 results.
  const size_t skip = (page - 1) * kResultsPerPage;
  for (uint32_t m : manuals) {
    const Manual& manual = catalog.manuals[m];
    if (!manual.usable) {
      // A faulty index file adds its message and the search goes on with the others.
      result.problems.push_back(manual.problem);
      continue;
    }
    const std::string_view folded = manual.folded;
    const std::vector<CatalogEntry>& entries = manual.entries;
    size_t from = 0;
    uint32_t next_entry = 0;  // the first entry not yet matched or passed over
    while (next_entry < entries.size()) {
      // Used as it is for an empty pattern, which visits the entries one by one.
      size_t hit = entries[next_entry].folded_at;
      if (!pattern.empty()) {
        // The C library's memmem: a search for the whole pattern, not for its first byte.
        const void* at = from < folded.size() ? memmem(folded.data() + from, folded.size() - from, pattern.data(), pattern.size()) : nullptr;
        // No bytes of the pattern are left in this manual, so its remaining entries cannot match.
        if (!at) break;
        hit = static_cast<size_t>(static_cast<const char*>(at) - folded.data());
      }
      // The entry the hit lies in: the last one that begins at or before it.
      auto it = std::upper_bound(entries.begin() + next_entry, entries.end(), hit,
                                 [](size_t at, const CatalogEntry& e) { return at < e.folded_at; });
      // With entries that begin at 0, 40 and 90, a hit at 55 finds the third, and one back is
      // entry 1. A hit never lies before the next entry's start, so there is an entry to step back
      // to.
      const uint32_t i = static_cast<uint32_t>(it - entries.begin()) - 1;
      const CatalogEntry& e = entries[i];
      const std::string_view names = folded.substr(e.folded_at, e.folded_names_size);
      const std::string_view description = folded.substr(e.folded_at + e.folded_names_size, e.folded_description_size);
      // The byte hit is just a candidate: it may start inside a character or run across the end of
      // a field. The fields are therefore tested one by one.
      if (field_holds(names, pattern) || field_holds(description, pattern)) {
        if (result.total >= skip && result.hits.size() < kResultsPerPage) result.hits.push_back({m, i});
        // Counting goes on after the page is full, which makes |total| exact.
        ++result.total;
      }
      // The search resumes at the next entry's start, so an entry counts once however often it
      // holds the pattern.
      next_entry = i + 1;
      from = next_entry < entries.size() ? entries[next_entry].folded_at : folded.size();
    }
  }
  // Of 450 results, page 1 has more (450 > 200), page 3 has not (450 = 400 + 50).
  result.more = result.total > skip + result.hits.size();
  return result;
}

HitPage search_text(const CoreSettings& settings, const Catalog& catalog, const std::vector<uint32_t>& manuals,
                    std::string_view mdf_pattern, std::string_view keyword, size_t page, const std::atomic<bool>& stop) {
  HitPage result;
  const size_t skip = (page - 1) * kResultsPerPage;
  // Where the search stands in each selected manual: the entries come in index order.
  std::vector<std::pair<uint32_t, uint32_t>> cursors;  // manual, next entry
  for (uint32_t m : manuals) cursors.emplace_back(m, 0);
  std::vector<std::pair<uint32_t, size_t>> taken;  // a manual and the results counted for it
  size_t seen = 0;
  std::vector<std::string> problems;
  core_text_search(
      settings, std::string(mdf_pattern), keyword,
      [&](const CoreTextHit& hit) {
        if (stop.load(std::memory_order_relaxed)) return false;
        // Manuals are matched by path text, so the lookup has to spell paths as load_manual does:
        // directory, then file name.
        auto cursor = std::find_if(cursors.begin(), cursors.end(), [&](const auto& c) {
          return catalog.manuals[c.first].path == hit.path;
        });
        if (cursor == cursors.end()) return true;  // a manual that the request left out
        const Manual& manual = catalog.manuals[cursor->first];
        uint32_t& next = cursor->second;
        // The cursor moves forward only, so the walk passes a manual's entries once over the whole
        // search. It depends on the hits arriving in index order.
        while (next < manual.entries.size() &&
               !(manual.entries[next].offset == hit.offset && manual.entries[next].line_count == hit.line_count))
          ++next;
        if (next == manual.entries.size()) return true;  // the index changed since the snapshot
        // One result beyond the page is enough to know that more follow, and the search ends
        // there. That is why |total| stays 0.
        if (seen >= skip + kResultsPerPage) {
          result.more = true;
          return false;
        }
        if (seen >= skip) result.hits.push_back({cursor->first, next});
        ++seen;
        // Stepping past the entry lets two entries with the same place and line count take one hit
        // each.
        ++next;
        return true;
      },
      problems);
  // varek drops the hits of a file found faulty, after its message.
  for (const std::string& problem : problems) {
    result.problems.push_back(problem);
    for (uint32_t m : manuals) {
      const Manual& manual = catalog.manuals[m];
      // The message is compared whole, line end included, so this text must stay equal to the one
      // the lookup reports.
      if (problem == "Index data error in '" + manual.path + "'.\n")
        result.hits.erase(std::remove_if(result.hits.begin(), result.hits.end(), [m](const Hit& h) { return h.manual == m; }),
                          result.hits.end());
    }
  }
  return result;
}

std::vector<Hit> find_entries(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name) {
  std::vector<Hit> hits;
  for (uint32_t m : manuals) {
    const Manual& manual = catalog.manuals[m];
    auto [first, last] = keys_of(manual, name);
    std::vector<uint32_t> entries;
    for (auto it = first; it != last; ++it)
      if (compare_folded(key_text(manual, *it), name) == 0) entries.push_back(it->entry);
    // An entry that lists a name twice, say in two letter cases, has two keys but is one hit.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (uint32_t i : entries) hits.push_back({m, i});
  }
  // The slower search below runs only if none of the manuals has the exact name.
  if (!hits.empty()) return hits;
  // As varek -a finds them: " NAME " in the names field, ASCII case folded.
  std::string pattern = core_names_pattern(name, false);
  fold_upper(pattern.data(), pattern.size());
  std::string names;
  for (uint32_t m : manuals) {
    const Manual& manual = catalog.manuals[m];
    for (uint32_t i = 0; i < manual.entries.size(); ++i) {
      // Folding works in place, so it is done on a copy; the snapshot is shared and must not
      // change.
      names.assign(manual.names_of(i));
      fold_upper(names.data(), names.size());
      if (field_holds(names, pattern)) hits.push_back({m, i});
    }
  }
  return hits;
}

// Compares exact names and has no second search, so it can be false for a text that find_entries
// still finds.
bool has_name(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name) {
  for (uint32_t m : manuals) {
    auto [first, last] = keys_of(catalog.manuals[m], name);
    for (auto it = first; it != last; ++it)
      if (compare_folded(key_text(catalog.manuals[m], *it), name) == 0) return true;
  }
  return false;
}

std::vector<std::string> closest_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name) {
  // Hands over whole names fields, not single names. Manuals that failed to load have no entries
  // and add nothing.
  return core_closest_names(name, [&](const std::function<void(std::string_view)>& take) {
    for (uint32_t m : manuals) {
      const Manual& manual = catalog.manuals[m];
      for (size_t i = 0; i < manual.entries.size(); ++i) take(manual.names_of(i));
    }
  });
}

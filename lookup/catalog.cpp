// The catalog of the manuals: every index file of the directories read once into plain arrays
// (entries, their names split once, an exact-name key), and the searches over it.
#include <string.h>

#include <algorithm>
#include <chrono>

#include "common/index_line.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "lookup/index_files.h"
#include "lookup/index_header.h"
#include "lookup/lookup.h"
#include "lookup/page.h"
#include "lookup/problem.h"
#include "lookup/search.h"
#include "lookup/suggest.h"
#include "lookup/text_search.h"
#include "platform/platform.h"

namespace {

// The file name extension of index files, which a manual's name leaves out.
constexpr std::string_view kIndexExtension = ".MDF";

// The 32-bit hash of a name that the keys are sorted by: name_hash folded to 32 bits.
uint32_t key_hash(std::string_view name) {
  const uint64_t h = name_hash(name);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

std::string_view span_text(const CatalogManual& manual, uint32_t at, uint32_t size) {
  return std::string_view(manual.text).substr(at, size);
}

// Marks |manual| faulty with |kind| at |line| of its index file.
void set_fault(CatalogManual& manual, ProblemKind kind, int64_t line) {
  manual.index_faulty = true;
  manual.fault = {kind, line};
  manual.problem = make_problem(kind, manual.path);
}

// Appends the entry of the index line |entry| to |manual|, its names split once.
void add_entry(CatalogManual& manual, const IndexEntry& entry) {
  CatalogEntry e;
  e.offset = entry.offset;
  e.line_count = entry.line_count;
  e.text_at = static_cast<uint32_t>(manual.text.size());
  e.names_size = static_cast<uint32_t>(entry.names.size());
  e.description_size = static_cast<uint32_t>(entry.description.size());
  manual.text.append(entry.names);
  manual.text.append(entry.description);
  e.folded_at = static_cast<uint32_t>(manual.folded.size());
  fold_for_search(entry.names, manual.folded);
  e.folded_names_size = static_cast<uint32_t>(manual.folded.size() - e.folded_at);
  fold_for_search(entry.description, manual.folded);
  e.folded_description_size = static_cast<uint32_t>(manual.folded.size() - e.folded_at - e.folded_names_size);
  e.first_name = static_cast<uint32_t>(manual.names.size());
  for_each_name(entry.names, [&](size_t at, size_t size) {
    manual.names.push_back({static_cast<uint32_t>(e.text_at + at), static_cast<uint32_t>(size)});
  });
  manual.entries.push_back(e);
}

// The least bytes of an index line as a file stores it ("%7ld %4d : x- \r\n"), which bounds
// the entries an index file of a given size can hold.
constexpr int64_t kLeastIndexLineBytes = 17;
// The least bytes of an index file per name, for the room reserved for the names.
constexpr int64_t kIndexBytesPerNameAtLeast = 8;

// The names of entry |i| of |manual|: from its first name to the next entry's.
std::pair<uint32_t, uint32_t> name_range(const CatalogManual& manual, uint32_t i) {
  const uint32_t end = i + 1 < manual.entries.size() ? manual.entries[i + 1].first_name
                                                       : static_cast<uint32_t>(manual.names.size());
  return {manual.entries[i].first_name, end};
}

// Reads the head of the index file open as |index| (the skip section first, then the title
// line up to "# INDEX LIST"), counting its lines in |line|. Returns false, the manual marked
// faulty, when the file ends or fails before its index list.
bool read_head(TextReader& index, CatalogManual& manual, SkipRules& rules, int64_t& line) {
  SkipSection section = begin_skip_section(rules);
  line = 1;
  for (;;) {
    const std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) {
      // A file that cannot be read is faulty; one whose skip section is faulty ends, for a
      // lookup, the search of its directory.
      if (reader_failed(index))
        set_fault(manual, ProblemKind::kIndexData, 0);
      else
        set_fault(manual, ProblemKind::kSkipData, line);
      return false;
    }
    if (skip_section_take(section, piece)) break;
    if (piece.back() == '\n') ++line;
  }
  reader_rewind(index);
  line = 1;
  const std::string_view first = reader_next(index, kTitleMax);
  if (first.empty()) {
    set_fault(manual, ProblemKind::kIndexData, reader_failed(index) ? 0 : 1);
    return false;
  }
  manual.title = trim_line_end(first);
  manual.manual_path = manual.dir + manual.title;
  if (first.back() == '\n') ++line;
  for (;;) {
    const std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) {
      set_fault(manual, ProblemKind::kIndexData, reader_failed(index) ? 0 : line);
      return false;
    }
    if (piece.back() == '\n') ++line;
    if (is_index_list_line(piece)) return true;
  }
}

// Reads the index file |manual.path| into |manual|, and looks at its manual text.
void load_manual(CatalogManual& manual, int64_t file_size) {
  TextReader index;
  if (!reader_open(index, manual.path)) {
    set_fault(manual, ProblemKind::kIndexOpen, 0);
    return;
  }
  // Room for all at once: the index file's size bounds its names and descriptions, and its
  // entries; the room that stays unused is never touched, so it costs no memory.
  manual.text.reserve(static_cast<size_t>(file_size));
  manual.folded.reserve(static_cast<size_t>(file_size));
  manual.entries.reserve(static_cast<size_t>(file_size / kLeastIndexLineBytes));
  manual.names.reserve(static_cast<size_t>(file_size / kIndexBytesPerNameAtLeast));
  auto rules = std::make_shared<SkipRules>();
  int64_t line = 1;
  if (read_head(index, manual, *rules, line)) {
    for (;; ++line) {
      const std::string_view piece = reader_next(index, kPieceMax);
      if (piece.empty()) {
        if (reader_failed(index)) set_fault(manual, ProblemKind::kIndexData, 0);
        break;
      }
      IndexEntry entry;
      if (!split_index_line(piece, entry) || !parse_index_numbers(piece, entry)) {
        set_fault(manual, ProblemKind::kIndexData, line);
        break;
      }
      add_entry(manual, entry);
      if (piece.back() != '\n') --line;  // a line longer than a piece goes on in the next
    }
  }
  manual.rules = rules;
  manual.lines = static_cast<int64_t>(manual.entries.size());
  if (!manual.title.empty()) {
    const std::optional<FileStamp> text = host_file_stamp(manual.manual_path);
    const std::optional<int64_t> index_time = host_modified_time(index.fd);
    manual.manual_missing = !text;
    manual.index_stale = text && index_time && text->modified_ns > *index_time;
  }
  reader_close(index);
  if (manual.index_faulty) {
    manual.text = std::string();
    manual.folded = std::string();
    manual.entries = {};
    manual.names = {};
    return;
  }
  manual.keys.reserve(manual.names.size());
  for (uint32_t i = 0; i < manual.entries.size(); ++i) {
    const auto [first, end] = name_range(manual, i);
    for (uint32_t k = first; k < end; ++k) {
      const NameSpan& name = manual.names[k];
      manual.keys.push_back({key_hash(span_text(manual, name.at, name.size)), i, name.at, name.size});
    }
  }
  std::sort(manual.keys.begin(), manual.keys.end(), [](const NameKey& a, const NameKey& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.entry < b.entry;
  });
}

// Every index file of the directories: the directory and file name, in search order.
std::vector<std::pair<std::string, std::string>> index_files(const std::vector<std::string>& dirs) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& dir : dirs)
    for (const std::string& name : find_index_files(dir, "*.MDF")) files.emplace_back(dir, name);
  return files;
}

// The keys of |manual| whose hash is that of |name|.
std::pair<std::vector<NameKey>::const_iterator, std::vector<NameKey>::const_iterator> keys_of(
    const CatalogManual& manual, std::string_view name) {
  const uint32_t hash = key_hash(name);
  auto first = std::lower_bound(manual.keys.begin(), manual.keys.end(), hash,
                                [](const NameKey& k, uint32_t h) { return k.hash < h; });
  auto last = first;
  while (last != manual.keys.end() && last->hash == hash) ++last;
  return {first, last};
}

// The entries of |manual| with |name| as a name (ASCII case folded), each once, in index order.
std::vector<uint32_t> named_entries(const CatalogManual& manual, std::string_view name) {
  std::vector<uint32_t> entries;
  auto [first, last] = keys_of(manual, name);
  for (auto it = first; it != last; ++it)
    if (equal_ignoring_ascii_case(span_text(manual, it->at, it->size), name)) entries.push_back(it->entry);
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

// Whether |pattern| occurs in |field| at a character start.
bool field_holds(std::string_view field, std::string_view pattern) {
  return find_at_char(field, pattern) != std::string_view::npos;
}

// The folded names field of entry |i| of |manual|, and its description.
std::string_view folded_names(const CatalogManual& manual, const CatalogEntry& e) {
  return std::string_view(manual.folded).substr(e.folded_at, e.folded_names_size);
}
std::string_view folded_description(const CatalogManual& manual, const CatalogEntry& e) {
  return std::string_view(manual.folded).substr(e.folded_at + e.folded_names_size, e.folded_description_size);
}

// The folded query of a names search without its anchors: what a name is ranked against.
std::string_view rank_key(std::string_view folded_keyword) {
  if (!folded_keyword.empty() && folded_keyword.front() == '^') folded_keyword.remove_prefix(1);
  if (!folded_keyword.empty() && folded_keyword.back() == '$') folded_keyword.remove_suffix(1);
  return folded_keyword;
}

}  // namespace

// ---- reading and refreshing ------------------------------------------------------------------

std::vector<CatalogStamp> catalog_index_stamps(const LookupSettings& settings) {
  std::vector<CatalogStamp> stamps;
  for (const auto& [dir, name] : index_files(search_directories(settings))) {
    const std::string path = dir + name;
    stamps.push_back({path, host_file_stamp(path)});
  }
  return stamps;
}

namespace {

// Reads |manual| of |catalog| from its index file and keeps the stamps of that file and of the
// manual text it names, by which the catalog is found outdated.
void load_stamped_manual(Catalog& catalog, CatalogManual& manual) {
  const std::optional<FileStamp> stamp = host_file_stamp(manual.path);
  catalog.index_stamps.push_back({manual.path, stamp});
  load_manual(manual, stamp ? stamp->size : 0);
  if (!manual.title.empty()) catalog.manual_stamps.push_back({manual.manual_path, host_file_stamp(manual.manual_path)});
}

}  // namespace

std::shared_ptr<Catalog> load_catalog(const LookupSettings& settings) {
  auto catalog = std::make_shared<Catalog>();
  catalog->dirs = search_directories(settings);
  for (const auto& [dir, name] : index_files(catalog->dirs)) {
    CatalogManual& manual = catalog->manuals.emplace_back();
    manual.dir = dir;
    manual.file_name = name;
    manual.name = name.substr(0, name.size() - kIndexExtension.size());
    manual.path = dir + name;
    load_stamped_manual(*catalog, manual);
  }
  catalog->references = std::make_unique<ManualReferences[]>(catalog->manuals.size());
  return catalog;
}

std::shared_ptr<Catalog> load_index_file(const std::string& path) {
  auto catalog = std::make_shared<Catalog>();
  CatalogManual& manual = catalog->manuals.emplace_back();
  const size_t slash = path.rfind('/');
  manual.dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  manual.file_name = path.substr(manual.dir.size());
  const bool mdf = manual.file_name.size() >= kIndexExtension.size() &&
                   equal_ignoring_ascii_case(std::string_view(manual.file_name).substr(
                                                 manual.file_name.size() - kIndexExtension.size()),
                                             kIndexExtension);
  manual.name = mdf ? manual.file_name.substr(0, manual.file_name.size() - kIndexExtension.size()) : manual.file_name;
  manual.path = path;
  catalog->dirs = {manual.dir};
  load_stamped_manual(*catalog, manual);
  catalog->references = std::make_unique<ManualReferences[]>(catalog->manuals.size());
  return catalog;
}

bool catalog_outdated(const Catalog& catalog, const LookupSettings& settings) {
  if (catalog.index_stamps != catalog_index_stamps(settings)) return true;
  for (const CatalogStamp& manual : catalog.manual_stamps)
    if (host_file_stamp(manual.path) != manual.stamp) return true;
  return false;
}

std::shared_ptr<const Catalog> refresh_catalog(CatalogHolder& holder) {
  // The stamps are taken before the lock: a request does not wait for another's look at them.
  const std::vector<CatalogStamp> stamps = catalog_index_stamps(holder.settings);
  std::lock_guard<std::mutex> hold(holder.lock);
  bool outdated = !holder.current || holder.current->index_stamps != stamps;
  if (!outdated)
    for (const CatalogStamp& manual : holder.current->manual_stamps)
      if (host_file_stamp(manual.path) != manual.stamp) outdated = true;
  if (outdated) {
    // The old catalog goes with its last user; the new one reads its references at once, so
    // that the first entry page need not wait for them.
    std::shared_ptr<Catalog> fresh = load_catalog(holder.settings);
    if (holder.read_references && holder.stop) read_references_in_background(*fresh, *holder.stop);
    holder.current = std::move(fresh);
  }
  return holder.current;
}

std::string manual_notes(const CatalogManual& manual) {
  ManualSummary summary;
  summary.manual_missing = manual.manual_missing;
  summary.index_stale = manual.index_stale;
  summary.index_faulty = manual.index_faulty;
  return manual_notes(summary);
}

// ---- entries ---------------------------------------------------------------------------------

std::string_view entry_names_field(const Catalog& catalog, EntryRef ref) {
  const CatalogManual& m = catalog.manuals[ref.manual];
  const CatalogEntry& e = m.entries[ref.entry];
  return span_text(m, e.text_at, e.names_size);
}

std::vector<std::string_view> entry_names(const Catalog& catalog, EntryRef ref) {
  const CatalogManual& m = catalog.manuals[ref.manual];
  std::vector<std::string_view> names;
  const auto [first, end] = name_range(m, ref.entry);
  for (uint32_t k = first; k < end; ++k)
    names.push_back(span_text(m, m.names[k].at, m.names[k].size));
  return names;
}

std::string_view entry_first_name(const Catalog& catalog, EntryRef ref) {
  const CatalogManual& m = catalog.manuals[ref.manual];
  const auto [first, end] = name_range(m, ref.entry);
  return first == end ? std::string_view() : span_text(m, m.names[first].at, m.names[first].size);
}

std::string_view entry_description(const Catalog& catalog, EntryRef ref) {
  const CatalogManual& m = catalog.manuals[ref.manual];
  const CatalogEntry& e = m.entries[ref.entry];
  return trim_line_end(span_text(m, e.text_at + e.names_size, e.description_size));
}

std::vector<uint32_t> select_manuals(const Catalog& catalog, std::string_view mdf_pattern, std::string_view manual) {
  std::vector<uint32_t> selected;
  for (uint32_t m = 0; m < catalog.manuals.size(); ++m) {
    const CatalogManual& candidate = catalog.manuals[m];
    if (!wildcard_match(mdf_pattern, candidate.file_name)) continue;
    if (!manual.empty() && !equal_ignoring_ascii_case(candidate.name, manual)) continue;
    selected.push_back(m);
  }
  return selected;
}

std::vector<uint32_t> all_manuals(const Catalog& catalog) {
  std::vector<uint32_t> all(catalog.manuals.size());
  for (uint32_t m = 0; m < all.size(); ++m) all[m] = m;
  return all;
}

// ---- searches --------------------------------------------------------------------------------

NameRank name_rank(const std::vector<std::string_view>& names, std::string_view query) {
  NameRank rank = NameRank::kDescription;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    if (name == query) return i == 0 ? NameRank::kFirstName : NameRank::kOtherName;
    if (query.empty()) continue;
    if (name.starts_with(query))
      rank = std::min(rank, NameRank::kNamePrefix);
    else if (field_holds(name, query))
      rank = std::min(rank, NameRank::kNameHolds);
  }
  return rank;
}

HitPage search_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view keyword,
                     size_t page, NameOrder order) {
  HitPage result;
  // varek -k: a '^' at the start and a '$' at the end stand for the blank around a name.
  std::string folded_keyword;
  fold_for_search(keyword, folded_keyword);
  const std::string pattern = search_pattern(LookupMode::kList, folded_keyword);
  const std::string_view key = rank_key(folded_keyword);
  constexpr size_t kRanks = 5;
  std::vector<EntryRef> ranked[kRanks];  // kIndex keeps every hit in the first
  std::vector<std::string_view> names;
  for (uint32_t m : manuals) {
    const CatalogManual& manual = catalog.manuals[m];
    if (manual.index_faulty) {
      result.problems.push_back(*manual.problem);
      continue;
    }
    const std::string_view folded = manual.folded;
    const std::vector<CatalogEntry>& entries = manual.entries;
    size_t from = 0;
    uint32_t next_entry = 0;  // the first entry not yet matched or passed over
    while (next_entry < entries.size()) {
      size_t hit = entries[next_entry].folded_at;
      if (!pattern.empty()) {
        // The C library's memmem: a search for the whole pattern, not for its first byte.
        const void* at = from < folded.size() ? memmem(folded.data() + from, folded.size() - from, pattern.data(), pattern.size()) : nullptr;
        if (!at) break;
        hit = static_cast<size_t>(static_cast<const char*>(at) - folded.data());
      }
      // The entry the hit lies in: the last one that begins at or before it.
      auto it = std::upper_bound(entries.begin() + next_entry, entries.end(), hit,
                                 [](size_t at, const CatalogEntry& e) { return at < e.folded_at; });
      const uint32_t i = static_cast<uint32_t>(it - entries.begin()) - 1;
      const CatalogEntry& e = entries[i];
      if (field_holds(folded_names(manual, e), pattern) || field_holds(folded_description(manual, e), pattern)) {
        size_t rank = 0;
        if (order == NameOrder::kRanked) {
          names.clear();
          const std::string_view field = folded_names(manual, e);
          for_each_name(field, [&](size_t at, size_t size) { names.push_back(field.substr(at, size)); });
          rank = static_cast<size_t>(name_rank(names, key)) - 1;
        }
        ranked[rank].push_back({m, i});
      }
      next_entry = i + 1;
      from = next_entry < entries.size() ? entries[next_entry].folded_at : folded.size();
    }
  }
  const size_t skip = (page - 1) * kResultsPerPage;
  for (const std::vector<EntryRef>& hits : ranked) {
    for (const EntryRef& hit : hits) {
      if (result.total >= skip && result.hits.size() < kResultsPerPage) result.hits.push_back(hit);
      ++result.total;
    }
  }
  result.more = result.total > skip + result.hits.size();
  return result;
}

namespace {

// Keeps the problems that the text search of one manual meets.
struct TextProblems final : LookupReceiver {
  std::vector<Problem>* problems = nullptr;
  void problem(const Problem& p) override { problems->push_back(p); }
};

}  // namespace

HitPage search_text(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view keyword,
                    size_t page, const std::atomic<bool>& stop) {
  HitPage result;
  const size_t skip = (page - 1) * kResultsPerPage;
  std::string folded(keyword);
  fold_upper(folded.data(), folded.size());
  const TextPattern pattern = make_text_pattern(folded, true);
  TextProblems problems;
  problems.problems = &result.problems;
  size_t seen = 0;
  const std::string* passed_dir = nullptr;  // a directory whose skip section fault ends its search
  for (uint32_t m : manuals) {
    const CatalogManual& manual = catalog.manuals[m];
    if (passed_dir && *passed_dir == manual.dir) continue;
    if (manual.index_faulty) {
      result.problems.push_back(*manual.problem);
      if (manual.fault.kind == ProblemKind::kSkipData) passed_dir = &manual.dir;
      continue;
    }
    TextSearch search;
    text_search_begin(search, pattern, *manual.rules, manual.manual_path, problems);
    const size_t first_hit = result.hits.size();
    bool ended = false;
    for (uint32_t i = 0; i < manual.entries.size() && !ended; ++i) {
      if (stop.load(std::memory_order_relaxed)) {
        ended = true;
        break;
      }
      const CatalogEntry& e = manual.entries[i];
      switch (text_search_entry(search, e.offset, e.line_count)) {
        case EntryText::kHolds:
          if (seen >= skip + kResultsPerPage) {
            result.more = true;
            ended = true;
            break;
          }
          if (seen >= skip) result.hits.push_back({m, i});
          ++seen;
          break;
        case EntryText::kLacks:
          break;
        case EntryText::kUnreadable:
          // The page's problem went to |problems|; the file is faulty and its hits dropped.
          result.problems.push_back(make_problem(ProblemKind::kIndexData, manual.path));
          result.hits.resize(first_hit);
          i = static_cast<uint32_t>(manual.entries.size());
          break;
      }
    }
    text_search_end(search);
    if (ended) break;
  }
  return result;
}

std::vector<EntryRef> find_entries(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name) {
  // NAME's own entry (NAME its first name) before an overview that lists it among others.
  std::vector<EntryRef> own, listed;
  for (uint32_t m : manuals) {
    for (uint32_t i : named_entries(catalog.manuals[m], name)) {
      const EntryRef ref{m, i};
      (equal_ignoring_ascii_case(entry_first_name(catalog, ref), name) ? own : listed).push_back(ref);
    }
  }
  own.insert(own.end(), listed.begin(), listed.end());
  if (!own.empty()) return own;
  // As varek -a finds them: " NAME " in the names field, ASCII case folded.
  std::string pattern = search_pattern(LookupMode::kPage, name);
  fold_upper(pattern.data(), pattern.size());
  std::string names;
  for (uint32_t m : manuals) {
    const CatalogManual& manual = catalog.manuals[m];
    for (uint32_t i = 0; i < manual.entries.size(); ++i) {
      names.assign(entry_names_field(catalog, {m, i}));
      fold_upper(names.data(), names.size());
      if (field_holds(names, pattern)) own.push_back({m, i});
    }
  }
  return own;
}

bool has_name(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name) {
  for (uint32_t m : manuals) {
    const CatalogManual& manual = catalog.manuals[m];
    auto [first, last] = keys_of(manual, name);
    for (auto it = first; it != last; ++it)
      if (equal_ignoring_ascii_case(span_text(manual, it->at, it->size), name)) return true;
  }
  return false;
}

std::vector<std::string> complete_names(const Catalog& catalog, const std::vector<uint32_t>& manuals,
                                        std::string_view prefix, size_t limit) {
  std::string key;
  fold_for_search(prefix, key);
  struct Candidate {
    std::string folded;  // the name folded, which tells names apart
    std::string name;    // as the first entry that has it holds it
  };
  // The best |limit| names met, best first: the name itself, then the shorter names, names of
  // one length as they were met. A name met again later ranks after its first meeting, so it
  // is only ever a copy of one kept or of one that lost its place.
  auto better = [&key](const std::string& a, const std::string& b) {
    const bool a_exact = a == key, b_exact = b == key;
    if (a_exact != b_exact) return a_exact;
    return a.size() < b.size();
  };
  std::vector<Candidate> kept;
  std::string folded;
  for (uint32_t m : manuals) {
    const CatalogManual& manual = catalog.manuals[m];
    for (const NameSpan& span : manual.names) {
      const std::string_view name = span_text(manual, span.at, span.size);
      // The ASCII bytes that begin a name fold to themselves upper-cased, one for one: most
      // names are told apart from the key by those, unfolded.
      size_t same = 0;
      while (same < key.size() && same < name.size() && static_cast<unsigned char>(name[same]) < 0x80 &&
             ascii_upper(name[same]) == key[same])
        ++same;
      if (same < key.size() && same < name.size() && static_cast<unsigned char>(name[same]) < 0x80) continue;
      folded.clear();
      fold_for_search(name, folded);
      if (!folded.starts_with(key)) continue;
      if (kept.size() == limit && !better(folded, kept.back().folded)) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const Candidate& c) { return c.folded == folded; })) continue;
      auto at = std::upper_bound(kept.begin(), kept.end(), folded,
                                 [&better](const std::string& f, const Candidate& c) { return better(f, c.folded); });
      kept.insert(at, {folded, std::string(name)});
      if (kept.size() > limit) kept.pop_back();
    }
  }
  std::vector<std::string> names;
  for (Candidate& c : kept) names.push_back(std::move(c.name));
  return names;
}

std::vector<std::string> closest_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name) {
  NameSuggester suggester;
  suggester_begin(suggester, LookupMode::kPage, name);
  for (uint32_t m : manuals) {
    const CatalogManual& manual = catalog.manuals[m];
    for (const NameSpan& span : manual.names) suggester_take(suggester, span_text(manual, span.at, span.size));
  }
  return suggester_names(suggester);
}

// ---- references ------------------------------------------------------------------------------

uint64_t name_hash(std::string_view name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : name) {
    h ^= static_cast<unsigned char>(ascii_upper(c));
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

// Collects the printed text of an entry.
struct TextCollector final : LookupReceiver {
  std::string* text = nullptr;
  void page_text(std::string_view bytes) override { text->append(bytes); }
};

// Reads the see-also citations of manual |m| of |catalog| into |out|, in one pass over its
// manual text in the order of the entries' offsets: an entry ends at its line count, at the
// next entry's start or at the manual's end, so that the pass reads no byte twice whatever
// the index claims. Returns false when |stop| or the catalog's retirement ended it early.
bool read_manual_references(const Catalog& catalog, uint32_t m, const std::atomic<bool>& stop,
                            std::vector<Reference>& out) {
  const CatalogManual& manual = catalog.manuals[m];
  if (manual.index_faulty || manual.entries.empty()) return true;
  std::vector<uint32_t> order(manual.entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&manual](uint32_t a, uint32_t b) {
    return manual.entries[a].offset < manual.entries[b].offset;
  });
  TextReader reader;
  if (!reader_open(reader, manual.manual_path)) return true;
  std::string text;
  TextCollector page;
  page.text = &text;
  bool whole = true;
  for (size_t k = 0; k < order.size(); ++k) {
    if (stop.load(std::memory_order_relaxed) || catalog.retired.load(std::memory_order_relaxed)) {
      whole = false;
      break;
    }
    const CatalogEntry& e = manual.entries[order[k]];
    const int64_t next_start = k + 1 < order.size() ? manual.entries[order[k + 1]].offset : kPrintToTheEnd;
    // Entries mostly follow each other: the lines between two are read over, not sought.
    while (reader_tell(reader) < e.offset && !reader_next(reader, kPieceMax).empty()) {
    }
    if (reader_tell(reader) != e.offset && !reader_seek(reader, e.offset)) continue;
    text.clear();
    print_pieces(reader, *manual.rules, e.line_count, next_start, page);  // the manual's end ends it too
    text += '\n';
    for (const SeeAlsoName& cited : see_also_names(text, entry_sections(text)))
      out.push_back({name_hash(cited.name), order[k]});
  }
  reader_close(reader);
  std::sort(out.begin(), out.end(), [](const Reference& a, const Reference& b) {
    return a.name_hash != b.name_hash ? a.name_hash < b.name_hash : a.entry < b.entry;
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Reference& a, const Reference& b) { return a.name_hash == b.name_hash && a.entry == b.entry; }),
            out.end());
  out.shrink_to_fit();
  return whole;
}

// The references of manual |m|, read now by this thread unless another reads or has read them.
const ManualReferences& manual_references(const Catalog& catalog, uint32_t m, const std::atomic<bool>& stop) {
  ManualReferences& refs = catalog.references[m];
  std::call_once(refs.once, [&] {
    refs.complete = read_manual_references(catalog, m, stop, refs.refs);
    {
      std::lock_guard<std::mutex> hold(catalog.references_lock);
      refs.done = true;
    }
    catalog.references_read.notify_all();
  });
  return refs;
}

}  // namespace

Catalog::~Catalog() {
  retired = true;
  if (reader.joinable()) reader.join();
}

void read_references_in_background(Catalog& catalog, const std::atomic<bool>& stop) {
  catalog.reader = std::thread([&catalog, &stop] {
    for (uint32_t m = 0; m < catalog.manuals.size(); ++m) {
      if (catalog.retired || stop) break;
      manual_references(catalog, m, stop);
    }
  });
}

std::vector<EntryRef> referring_entries(const Catalog& catalog, EntryRef ref, const std::atomic<bool>& stop,
                                        bool* complete) {
  std::vector<uint64_t> hashes;
  for (std::string_view name : entry_names(catalog, ref)) hashes.push_back(name_hash(name));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOtherReferencesWaitMs);
  bool all = true;
  std::vector<EntryRef> citing;
  for (uint32_t m = 0; m < catalog.manuals.size(); ++m) {
    const ManualReferences* refs = nullptr;
    // Without a reader of their own, the references are read here, manual by manual.
    if (m == ref.manual || !catalog.reader.joinable()) {
      refs = &manual_references(catalog, m, stop);
    } else {
      std::unique_lock<std::mutex> hold(catalog.references_lock);
      if (catalog.references_read.wait_until(hold, deadline, [&] { return catalog.references[m].done.load(); }))
        refs = &catalog.references[m];
    }
    if (!refs) {
      all = false;
      continue;
    }
    all = all && refs->complete;
    for (const uint64_t hash : hashes) {
      auto first = std::lower_bound(refs->refs.begin(), refs->refs.end(), hash,
                                    [](const Reference& r, uint64_t h) { return r.name_hash < h; });
      for (auto it = first; it != refs->refs.end() && it->name_hash == hash; ++it)
        if (!(m == ref.manual && it->entry == ref.entry)) citing.push_back({m, it->entry});
    }
  }
  std::sort(citing.begin(), citing.end(),
            [](const EntryRef& a, const EntryRef& b) { return a.manual != b.manual ? a.manual < b.manual : a.entry < b.entry; });
  citing.erase(std::unique(citing.begin(), citing.end()), citing.end());
  if (complete) *complete = all;
  return citing;
}

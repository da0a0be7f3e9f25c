// What varek-web knows of the manuals: one snapshot of every index file that a lookup would
// open, read whole (names and descriptions, folded for the names search, and the places of the
// entries), never changed once built, so that the server's threads share it without a lock. A
// rebuilt index file makes a new snapshot; the page text stays in the manual.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/serve.h"
#include "web/core.h"

/// The most results of one page of a search.
inline constexpr size_t kResultsPerPage = 200;

/// One entry of an index file.
struct CatalogEntry {
  int64_t offset = 0;           // stored position of its first line in the manual text
  int32_t line_count = 0;       // its line pieces
  uint32_t text_at = 0;         // its names field in Manual::text, its description right after
  uint32_t names_size = 0;
  uint32_t description_size = 0;
  uint32_t folded_at = 0;       // the same two fields folded, in Manual::folded
  uint32_t folded_names_size = 0;
  uint32_t folded_description_size = 0;
};

/// One name of an entry's names field, for the exact lookups.
struct NameKey {
  uint32_t hash = 0;   // the hash of the name, ASCII case folded: the keys' order
  uint32_t entry = 0;  // the entry's index
  uint32_t at = 0;     // where the name stands in Manual::text
  uint32_t size = 0;
};

/// One index file of the snapshot.
struct Manual {
  std::string name;         // its file name without ".MDF": the manual of URLs and manual parts
  std::string file_name;    // its file name
  std::string path;         // the directory followed by the file name
  std::string title;        // its title line: the manual text's file name
  std::string manual_path;  // the directory followed by the title
  SkipRules rules;          // the display rules of its entries
  int64_t lines = 0;        // the lines of its index list
  std::string notes;        // what is wrong, as varek --manuals notes it ("" when nothing)
  bool usable = false;      // read without fault: searched
  std::string problem;      // else varek's message for it
  std::string text;         // every entry's names field and description, raw
  std::string folded;       // the same, width and case folded
  std::vector<CatalogEntry> entries;
  std::vector<NameKey> names;  // every name of every entry, sorted by hash

  /// The names field of entry |i|.
  std::string_view names_of(size_t i) const { return std::string_view(text).substr(entries[i].text_at, entries[i].names_size); }
  /// The description of entry |i|.
  std::string_view description_of(size_t i) const {
    return std::string_view(text).substr(entries[i].text_at + entries[i].names_size, entries[i].description_size);
  }
};

/// A reference of a see-also section: the entry that cites a name.
struct Reference {
  uint64_t name_hash = 0;  // the hash of the cited name, ASCII letters upper-cased
  uint32_t manual = 0;     // the citing entry's manual and entry
  uint32_t entry = 0;
};

/// Which entry cites which name, sorted by name hash.
struct References {
  std::vector<Reference> refs;
  bool complete = false;  // every manual was read through
};

/// A snapshot of the manuals.
struct Catalog {
  std::vector<Manual> manuals;                 // in the order a lookup opens them
  std::vector<std::string> dirs;               // the directories searched
  std::vector<std::pair<std::string, std::optional<FileStamp>>> stamps;  // the index files read
  std::vector<std::pair<std::string, std::optional<FileStamp>>> manual_stamps;  // their manuals

  mutable std::once_flag references_once;      // the references are read once, on first need
  mutable References references;
  std::atomic<bool> retired{false};            // the snapshot is going: reading them ends early
  std::thread reader;                          // reads them in the background, if started

  Catalog() = default;
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ~Catalog();
};

/// The stamps of every index file and manual text that a snapshot for |settings| would read,
/// in order: two snapshots with equal stamps hold the same.
std::vector<std::pair<std::string, std::optional<FileStamp>>> catalog_stamps(const CoreSettings& settings);

/// Whether a manual text of |catalog| was replaced, changed or removed (or one that was missing
/// appeared) since the snapshot was read, which changes its notes.
bool manuals_changed(const Catalog& catalog);

/// Reads every index file of the directories of |settings| into a new snapshot.
std::shared_ptr<Catalog> load_catalog(const CoreSettings& settings);

/// The references of |catalog|, read from its manuals the first time they are asked for (a
/// caller that asks meanwhile waits for them); the reading ends early (incomplete) when |stop|
/// becomes true or the snapshot is destroyed.
const References& catalog_references(const Catalog& catalog, const std::atomic<bool>& stop);

/// Starts reading the references of |catalog| on a thread of its own, which its destruction
/// ends and joins; |stop| must outlive |catalog|.
void read_references_in_background(Catalog& catalog, const std::atomic<bool>& stop);

/// A found entry: its manual and index there.
struct Hit {
  uint32_t manual = 0;
  uint32_t entry = 0;
};

/// A page of results.
struct HitPage {
  std::vector<Hit> hits;   // at most kResultsPerPage
  bool more = false;       // more results follow this page
  size_t total = 0;        // every result, when known (names search); 0 for a text search
  std::vector<std::string> problems;  // varek's messages for faulty files met
};

/// The manuals that |mdf_pattern| selects (a wildcard on the file name) and, when |manual| is
/// not empty, whose name is |manual| (ASCII case folded; an alias applied by the caller).
std::vector<uint32_t> select_manuals(const Catalog& catalog, std::string_view mdf_pattern, std::string_view manual);

/// Page |page| (from 1) of the entries of |manuals| whose folded names field or description
/// holds |keyword| (the manuals' bytes) as varek -k matches it, with widths folded too.
HitPage search_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view keyword, size_t page);

/// Page |page| of the entries of |manuals| (among those that |mdf_pattern| selects) whose
/// printed text holds |keyword| as varek -t matches it, read from the manuals by the lookup of
/// |settings|; ends early when |stop| becomes true.
HitPage search_text(const CoreSettings& settings, const Catalog& catalog, const std::vector<uint32_t>& manuals,
                    std::string_view mdf_pattern, std::string_view keyword, size_t page, const std::atomic<bool>& stop);

/// The entries of |manuals| that document |name|: those with it as a name of their names field
/// (ASCII case folded); when none, those whose names hold it as varek -a finds them.
std::vector<Hit> find_entries(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name);

/// Whether any of |manuals| has an entry with |name| among its names (ASCII case folded).
bool has_name(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name);

/// The names of |manuals| closest to |name|, as varek suggests them (closest first, at most
/// three).
std::vector<std::string> closest_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name);

/// Calls |each| with the position and size of each name of the names field |field|: the runs
/// between blanks (space, tab, ideographic space) and commas.
void each_name_of(std::string_view field, const std::function<void(size_t at, size_t size)>& each);

/// The hash of a name as References keeps it: ASCII letters upper-cased.
uint64_t name_hash(std::string_view name);

/// Updates |in_section| for the printed line |line| (Shift-JIS, no line end): a line that
/// begins (after blanks) with a heading 【参照】 or 【関連項目】 opens a see-also section, one that
/// begins with any other heading 【...】 ends it. Returns whether the names of |line| are cited.
bool see_also_line(std::string_view line, bool& in_section);

/// The name that begins at |pos| of |line| (a character start not inside a name): a run of
/// ASCII letters, digits and '_' that begins with a letter or '_', and a section number in
/// parentheses right after it ("memcpy(3)"). Returns the size of the whole (0 when no name
/// begins there) and sets |name_size| to that of the name without its section number.
size_t name_at(std::string_view line, size_t pos, size_t& name_size);

/// Calls |each| with every name that the see-also sections of the printed text |text| cite.
void each_see_also_name(std::string_view text, const std::function<void(std::string_view)>& each);

// The face of the lookup core: the one header of lookup/ that a front end includes. It says
// where to look (LookupSettings), finds and hands back entries, listings, text matches, the
// closest names and the survey of the index files, over the files as varek reads them or over
// a catalog read once and held; it assembles an entry's printed text and takes it apart into
// sections and see-also names; it ranks and folds for front ends that rank; and it converts
// the manuals' Shift-JIS for showing. Every call finds and returns; none writes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lookup/context.h"  // LookupSettings, LookupContext, LookupReceiver, FoundEntry, Problem

struct SkipRules;

// ---- Where to look ---------------------------------------------------------------------------

/// The settings of the environment for the program at |program_path| (argument 0): the manual
/// directory of VAREK (else MAN), the aliases of VALIAS, and the program-directory step (the
/// program's own directory, or the data directory of the installed program). A front end sets
/// manual_dir and manual_dir_only from its -l afterwards.
LookupSettings settings_from_environment(std::string_view program_path);

/// The directory strings a lookup searches, in order, each once ("" or ending in '/').
std::vector<std::string> search_directories(const LookupSettings& settings);

/// A keyword argument ([manual:]keyword) taken apart.
struct KeywordArgument {
  std::string mdf_pattern;  // the index files it selects: the manual part (alias applied) and ".MDF"
  std::string keyword;      // the keyword as typed; the caller converts it to the manuals' bytes
};

/// Splits |argument| at its first ':'; without one every index file is selected ("*.MDF").
KeywordArgument split_keyword_argument(const LookupSettings& settings, std::string_view argument);

/// The manual name that |name| stands for through the aliases of |settings|, or |name|.
std::string apply_alias(const LookupSettings& settings, std::string_view name);

/// The message of a lookup that found no index file in |dirs| (line end included).
std::string no_index_file_text(const std::vector<std::string>& dirs);

// ---- Over the files, as varek reads them -----------------------------------------------------

/// Looks |keyword| (in the manuals' bytes) up in the index files that |mdf_pattern| selects in
/// the directories of a lookup, handing entries, page text and problems to |receiver| as they
/// are found. Returns the hits: the entries handed over, less those of faulty files.
int find_keyword(LookupContext& ctx, const LookupQuery& query, const std::string& mdf_pattern,
                 std::string_view keyword, LookupReceiver& receiver);

/// Hands to |receiver| the summary (manual) of each index file that one of |mdf_patterns|
/// selects in the directories of a lookup, in search order and each file once, and a problem
/// for each that cannot be opened. Returns the number of index files met.
int survey_manuals(LookupContext& ctx, const std::vector<std::string>& mdf_patterns, LookupReceiver& receiver);

/// The notes of |summary| as varek --manuals writes them, separated by "; "; "" when none.
std::string manual_notes(const ManualSummary& summary);

/// What the index files of a manual part hold for a keyword that found nothing.
struct Suggestions {
  int index_files = 0;             // the index files the manual part selects in the directories
  std::vector<std::string> names;  // the closest names of their index lines, closest first
};

/// The names of the index files that |mdf_pattern| selects that are close to |keyword| (in the
/// manuals' bytes, looked up in |mode|), closest first, at most three.
Suggestions suggest_names(LookupContext& ctx, LookupMode mode, const std::string& mdf_pattern,
                          std::string_view keyword);

/// The number of index files that |mdf_pattern| selects in the directories, each path once.
int count_index_files(const LookupSettings& settings, const std::string& mdf_pattern);

/// The manuals that exist in the directories: the names of their index files without ".MDF",
/// in search order, each name once.
std::vector<std::string> existing_manuals(const LookupSettings& settings);

// ---- Names -----------------------------------------------------------------------------------

/// The names of the names field |field|: the runs between blanks (space, tab, the ideographic
/// space) and commas, a double-byte character walked whole. Every front end splits so.
std::vector<std::string_view> names_of_field(std::string_view field);

/// The first name of |field|, or "" when it has none.
std::string_view first_name_of(std::string_view field);

// ---- A catalog of the manuals ----------------------------------------------------------------

/// The most results of one page of a search.
inline constexpr size_t kResultsPerPage = 200;

/// One entry of a manual of a catalog. Its texts are read through the calls below.
struct CatalogEntry {
  int64_t offset = 0;            // stored position of its first line in the manual text
  int32_t line_count = 0;        // its line pieces
  uint32_t text_at = 0;          // its names field in CatalogManual::text, its description after it
  uint32_t names_size = 0;
  uint32_t description_size = 0;
  uint32_t folded_at = 0;        // the same two fields folded (fold_for_search), in ::folded
  uint32_t folded_names_size = 0;
  uint32_t folded_description_size = 0;
  uint32_t first_name = 0;       // its names in CatalogManual::names, in their order, up to
                                 // the next entry's first name
};

/// Where a name of an entry stands in CatalogManual::text.
struct NameSpan {
  uint32_t at = 0;
  uint32_t size = 0;
};

/// One name of the exact-name key.
struct NameKey {
  uint32_t hash = 0;   // the hash of the name, ASCII case folded: the keys' order
  uint32_t entry = 0;  // the entry's index
  uint32_t at = 0;     // where the name stands in CatalogManual::text
  uint32_t size = 0;
};

/// Where a faulty index file went wrong.
struct IndexFault {
  ProblemKind kind = ProblemKind::kIndexData;  // kIndexOpen, kSkipData or kIndexData
  int64_t line = 0;  // the line of the index file (1: the title line) that is malformed or where
                     // it ended too early; 0 when the file could not be opened or read
};

/// One index file of a catalog, in the order a lookup opens them.
struct CatalogManual {
  std::string name;         // its file name without ".MDF": the manual of URLs and manual parts
  std::string file_name;    // its file name
  std::string dir;          // the directory it was found in ("" or ending in '/')
  std::string path;         // the directory followed by the file name, as messages name it
  std::string title;        // its title line: the manual text's file name
  std::string manual_path;  // the directory followed by the title
  int64_t lines = 0;        // the entries read from its index list
  bool manual_missing = false;  // the manual text cannot be opened
  bool index_stale = false;     // the manual text was modified after the index file
  bool index_faulty = false;    // the index file is faulty: not searched, |fault| says where
  IndexFault fault;
  std::optional<Problem> problem;  // a faulty file's problem, as varek reports it
  std::shared_ptr<const SkipRules> rules;  // the display rules of its entries
  std::string text;         // every entry's names field and description, raw
  std::string folded;       // the same folded for the names search
  std::vector<CatalogEntry> entries;  // in index order
  std::vector<NameSpan> names;        // the names of every entry, split once
  std::vector<NameKey> keys;          // every name, sorted by hash

  bool usable() const { return !index_faulty; }
};

/// An entry of a catalog: its manual and its index there.
struct EntryRef {
  uint32_t manual = 0;
  uint32_t entry = 0;
  bool operator==(const EntryRef&) const = default;
};

/// An entry that a see-also section cites by name.
struct Reference {
  uint64_t name_hash = 0;  // the hash of the cited name (name_hash)
  uint32_t entry = 0;      // the citing entry of the manual
};

/// The citations of the see-also sections of one manual's entries, read from its manual text
/// once, on first need.
struct ManualReferences {
  std::once_flag once;
  std::atomic<bool> done{false};  // |refs| is read (wholly or, when stopped, in part)
  bool complete = false;          // the manual was read through
  std::vector<Reference> refs;    // sorted by name hash, then entry
};

/// The stamps of the files a catalog was read from: equal stamps, the same catalog.
struct CatalogStamp {
  std::string path;
  std::optional<FileStamp> stamp;
  bool operator==(const CatalogStamp&) const = default;
};

/// The manuals that the directories of a lookup hold, read once and never changed, so that
/// threads share it without a lock; a change of a file makes a new catalog (refresh_catalog).
struct Catalog {
  std::vector<CatalogManual> manuals;       // in the order a lookup opens them
  std::vector<std::string> dirs;            // the directories searched
  std::vector<CatalogStamp> index_stamps;   // the index files read
  std::vector<CatalogStamp> manual_stamps;  // their manual texts

  mutable std::unique_ptr<ManualReferences[]> references;  // one for each manual
  mutable std::mutex references_lock;                     // with |references_read|, tells that
  mutable std::condition_variable references_read;        // a manual's references are read
  std::atomic<bool> retired{false};        // the catalog is going: reading them ends early
  std::thread reader;                      // reads them in the background, if started

  Catalog() = default;
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ~Catalog();
};

/// Reads every index file of the directories of |settings| into a new catalog.
std::shared_ptr<Catalog> load_catalog(const LookupSettings& settings);

/// The stamps of every index file that a catalog for |settings| would read, in order.
std::vector<CatalogStamp> catalog_index_stamps(const LookupSettings& settings);

/// Whether a file that |catalog| was read from was added, removed, replaced or changed since.
bool catalog_outdated(const Catalog& catalog, const LookupSettings& settings);

/// A catalog held for many threads: the current one, replaced whole when stamps differ.
struct CatalogHolder {
  LookupSettings settings;             // where its catalogs look
  const std::atomic<bool>* stop = nullptr;  // when set and true, background reading ends early
  bool read_references = true;         // a new catalog reads its references at once, on a thread
  std::mutex lock;                     // guards |current| and its replacement
  std::shared_ptr<const Catalog> current;
};

/// The current catalog of |holder|: a new one, read whole under the lock, when a file it was
/// read from changed; a caller that holds the old one keeps it whole until it lets it go.
std::shared_ptr<const Catalog> refresh_catalog(CatalogHolder& holder);

/// The display name of a manual's note flags, as varek --manuals writes them ("" when none).
std::string manual_notes(const CatalogManual& manual);

/// The names field of |ref|, ending in a blank.
std::string_view entry_names_field(const Catalog& catalog, EntryRef ref);
/// The names of |ref|, split once when the catalog was read.
std::vector<std::string_view> entry_names(const Catalog& catalog, EntryRef ref);
/// The first name of |ref|.
std::string_view entry_first_name(const Catalog& catalog, EntryRef ref);
/// The description of |ref|, without the line end of its index line.
std::string_view entry_description(const Catalog& catalog, EntryRef ref);

/// The manuals that |mdf_pattern| selects (a wildcard on the file name) and, when |manual| is
/// not empty, whose name is |manual| (ASCII case folded; an alias applied by the caller).
std::vector<uint32_t> select_manuals(const Catalog& catalog, std::string_view mdf_pattern, std::string_view manual);

/// Every manual of |catalog|.
std::vector<uint32_t> all_manuals(const Catalog& catalog);

/// A page of results.
struct HitPage {
  std::vector<EntryRef> hits;     // at most kResultsPerPage
  bool more = false;              // more results follow this page
  size_t total = 0;               // every result, when known (names search); 0 for a text search
  std::vector<Problem> problems;  // the faulty files met, as varek reports them
};

/// How a names search orders what it finds.
enum class NameOrder {
  kIndex,   // the manuals' order, then the index order, as varek -k lists
  kRanked,  // by rank (name_rank), then as kIndex
};

/// Page |page| (from 1) of the entries of |manuals| whose names field or description holds
/// |keyword| (the manuals' bytes) as varek -k matches it, with widths and kana folded too.
HitPage search_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view keyword,
                     size_t page, NameOrder order = NameOrder::kRanked);

/// Page |page| of the entries of |manuals| whose printed text holds |keyword| as varek -t
/// matches it: one pass over each manual for the catalog's entries; ends early when |stop|
/// becomes true.
HitPage search_text(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view keyword,
                    size_t page, const std::atomic<bool>& stop);

/// The entries of |manuals| that document |name|: those with it as a name (ASCII case folded),
/// NAME's own entry before an overview that lists it among others; when none, those whose
/// names hold it as varek -a finds them.
std::vector<EntryRef> find_entries(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name);

/// Whether any of |manuals| has an entry with |name| among its names (ASCII case folded).
bool has_name(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name);

/// The names of |manuals| that begin with |prefix| (width and kana folded), each once, ranked:
/// a name equal to it first, then shorter names, then in the manuals' and index order; at most
/// |limit|.
std::vector<std::string> complete_names(const Catalog& catalog, const std::vector<uint32_t>& manuals,
                                        std::string_view prefix, size_t limit);

/// The names of |manuals| closest to |name|, as varek suggests them (closest first, at most 3).
std::vector<std::string> closest_names(const Catalog& catalog, const std::vector<uint32_t>& manuals, std::string_view name);

/// Starts reading the references of |catalog|'s manuals, one after the other, on a thread of its
/// own, which its destruction ends and joins; |stop| must outlive |catalog|.
void read_references_in_background(Catalog& catalog, const std::atomic<bool>& stop);

/// The most time an entry page waits for the references of other manuals than its own, which
/// may still be read: what is not read by then is left out, so that no manual holds another's
/// pages.
inline constexpr int kOtherReferencesWaitMs = 100;

/// The entries other than |ref| whose see-also sections cite one of |ref|'s names, in the
/// manuals' and index order, each once. The references of |ref|'s own manual are read (or
/// waited for) when they are not yet; those of the others are waited for kOtherReferencesWaitMs
/// at most. Each manual is read within its own size: an entry ends at its line count, at the
/// next entry's start, or at the manual's end, whichever comes first. Sets |complete| to
/// whether every manual's references were there.
std::vector<EntryRef> referring_entries(const Catalog& catalog, EntryRef ref, const std::atomic<bool>& stop,
                                        bool* complete = nullptr);

/// The hash of a name as the references keep it: ASCII letters upper-cased.
uint64_t name_hash(std::string_view name);

// ---- An entry's printed text and its structure ------------------------------------------------

/// The printed text of an entry as varek prints it: page headers, page numbers and dropped
/// runs removed (each run closed by one empty line), one empty line after it; |page_breaks|,
/// when given, gets the offset of the '\n' of each page break's empty line (the empty line of a
/// run that held more than blanks), as find_text_matches takes them. Returns the problem that
/// kept it from being read (then |text| holds nothing useful).
std::optional<Problem> read_entry_text(const Catalog& catalog, EntryRef ref, std::string& text,
                                       std::vector<size_t>* page_breaks = nullptr);

/// The same for the entry of |line_count| pieces at |offset| of the manual text |manual_path|
/// with the display rules |rules|.
std::optional<Problem> read_entry_text(const std::string& manual_path, const SkipRules& rules, int64_t offset,
                                       int32_t line_count, std::string& text,
                                       std::vector<size_t>* page_breaks = nullptr);

/// The printed lines of |text|, split at '\n', each without it (a last line without one too).
std::vector<std::string_view> printed_lines(std::string_view text);

/// What a section of an entry is, by its heading.
enum class SectionKind {
  kUntitled,     // the text before the first heading, or the whole of an entry without one
  kName,         // 【名前】
  kSynopsis,     // 【書式】, 【形式】
  kDescription,  // 【解説】, 【説明】
  kReturnValue,  // 【戻り値】, 【返り値】
  kSeeAlso,      // 【参照】, 【関連項目】
  kExamples,     // 【使用例】, 【例】
  kOther,        // any other heading
};

/// One section of an entry's printed text.
struct EntrySection {
  SectionKind kind = SectionKind::kUntitled;
  std::string_view heading;  // the heading line without its trailing blanks ("" when untitled)
  size_t begin = 0;          // the byte range of the section in the text: its heading line ...
  size_t end = 0;            // ... up to the next heading or the text's end
  size_t body = 0;           // where the lines after the heading line begin
};

/// The sections of the printed text |text|: a heading is a line that begins with 【 and whose
/// last non-blank character is 】, with at most kMaxHeadingBytes between them. Never empty for
/// a text that is not empty.
std::vector<EntrySection> entry_sections(std::string_view text);

/// The most bytes between the marks of a section heading.
inline constexpr size_t kMaxHeadingBytes = 32;

/// The first section of |kind| of |sections|, or null.
const EntrySection* find_section(const std::vector<EntrySection>& sections, SectionKind kind);

/// A name cited in a see-also section.
struct SeeAlsoName {
  std::string_view name;     // the name ("memcpy")
  std::string_view section;  // its section number in parentheses ("3"), "" when bare
  size_t at = 0;             // where the citation ("memcpy(3)") stands in the text
  size_t size = 0;           // its bytes, the section number included
};

/// The names that the see-also sections of |text| cite, in order: runs of ASCII letters,
/// digits and '_' that begin with a letter or '_', each with a "(3)" after it taken along.
std::vector<SeeAlsoName> see_also_names(std::string_view text, const std::vector<EntrySection>& sections);

// ---- Ranking and folding for front ends that rank --------------------------------------------

/// How well an entry answers a names search, best first.
enum class NameRank {
  kFirstName = 1,    // its first name is the query
  kOtherName = 2,    // another of its names is
  kNamePrefix = 3,   // a name begins with it
  kNameHolds = 4,    // a name holds it
  kDescription = 5,  // only its description (or the names field across names) holds it
};

/// The rank of an entry of |names| (its names, folded by fold_for_search) for |query| (folded,
/// its anchors taken off).
NameRank name_rank(const std::vector<std::string_view>& names, std::string_view query);

/// Appends |text| (Shift-JIS) to |out| folded for the names search: full-width ASCII as ASCII,
/// half-width katakana as full-width (a kana and its voicing mark as one character), hiragana
/// as katakana, ASCII letters upper-cased; every other character as it is.
void fold_for_search(std::string_view text, std::string& out);

// ---- Conversion for showing ------------------------------------------------------------------

/// Appends |sjis| (CP932) converted to UTF-8 to |out|: a byte that starts no valid character
/// becomes '?' as varek shows it (a lead byte and its trail byte one '?'), and so does a C1
/// control. Returns false when the host has no CP932 conversion (|out| then gets '?' for every
/// byte from 0x80 up).
bool append_utf8(std::string_view sjis, std::string& out);

/// |sjis| in UTF-8 (append_utf8).
std::string to_utf8(std::string_view sjis);

/// |utf8| converted to CP932, or nothing when a character has no CP932 form.
std::optional<std::string> to_sjis(std::string_view utf8);

/// A conversion from CP932 to another character set, opened once for many texts and fed piece
/// by piece (one thread at a time).
struct TextConversion {
  void* cd = reinterpret_cast<void*>(-1);  // the host's descriptor, -1 when not open
  std::string pending;                     // a lead byte cut off at the end of the last piece
  bool mark_c1 = false;                    // C1 controls that the conversion lets through as '?'
  TextConversion() = default;
  TextConversion(const TextConversion&) = delete;
  TextConversion& operator=(const TextConversion&) = delete;
  ~TextConversion();
};

/// Opens |conversion| from CP932 to |charset| (an iconv name, any letter case), or to CP932
/// from it when |from_manual| is false. Returns false, nothing opened, when the host lacks it.
bool open_conversion(TextConversion& conversion, const std::string& charset, bool from_manual = true);

/// Whether |conversion| is open.
bool conversion_open(const TextConversion& conversion);

/// Appends |bytes| (CP932) converted to |out|: a byte that starts no valid character, or a
/// character the target cannot hold, becomes '?'; a character cut at the end waits for the
/// next call.
void convert_text(TextConversion& conversion, std::string_view bytes, std::string& out);

/// Ends a run: what returns a stateful target to its initial state, then a '?' for a character
/// still waiting for its second byte.
void finish_conversion(TextConversion& conversion, std::string& out);

/// |text| converted whole by |conversion| (opened to CP932), or nothing when a character
/// cannot be converted.
std::optional<std::string> convert_whole(TextConversion& conversion, std::string_view text);

/// A conversion of CP932 to UTF-8 for many short texts: '?' as append_utf8 gives it.
struct Utf8Converter {
  TextConversion conversion;
  Utf8Converter();
  /// |sjis| in UTF-8.
  std::string operator()(std::string_view sjis);
};

// ---- The matches of a text search in one entry's printed text (varek-web's text results) ----

/// One printed line's part of a text match.
struct TextMatchLine {
  size_t line = 0;   // the printed line, counted from 0
  size_t begin = 0;  // the matched bytes on it: offsets into the printed text
  size_t end = 0;
};

/// One match: the printed lines it covers, in order (more than one where it runs on over a
/// wrap). Only a match of no bytes at all (an empty keyword, a space that is a wrap) has a
/// part with begin == end.
struct TextMatch {
  std::vector<TextMatchLine> lines;
};

/// The matches of |keyword| (as varek -t takes it, the manuals' bytes; ASCII letters folded
/// when |fold|) in |printed|, the printed text of one entry as read_page hands it over, by the
/// rule of the text search, leftmost first and none overlapping. |page_breaks| holds the
/// offsets in |printed| of the '\n' that page_break announced before it: the empty line of a
/// page break, which a match runs on over (without them every empty line ends a paragraph).
std::vector<TextMatch> find_text_matches(std::string_view printed, const std::vector<size_t>& page_breaks,
                                         std::string_view keyword, bool fold);

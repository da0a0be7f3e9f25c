// What the core of a lookup works with and hands back: the context of a run of finding, the
// entries and summaries it finds, the problems it meets, and the receiver that takes them in
// the order they are found. The core writes nothing: a front end shows what it receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader.h"
#include "lookup/alias.h"
#include "platform/serve.h"  // FileStamp

/// What a lookup looks for in the index files.
enum class LookupMode {
  kPage,  // the first entry whose names hold the keyword, from each index file (every one with -a)
  kList,  // -k: each entry whose names or description hold the keyword
  kText,  // -t: each entry whose printed text holds the keyword
};

/// How one lookup is made.
struct LookupQuery {
  LookupMode mode = LookupMode::kPage;
  bool all_entries = false;  // -a: page mode takes every matching entry of each index file
  bool count_more = false;   // page mode without -a: count the matching entries after the first
                             // of each index file (handed over through more_entries)
};

/// Where a lookup looks: one struct for every front end, filled from the environment once
/// (settings_from_environment) and from a front end's -l.
struct LookupSettings {
  std::optional<std::string> manual_dir;  // VAREK, MAN or -l; absent when none is given
  bool manual_dir_only = false;           // -l: search the manual directory alone
  std::string program_dir;                // the program-directory step, with its trailing '/'
  std::vector<Alias> aliases;             // VALIAS, in the order of its value
};

/// What finding needs for a whole run: where to look, how letters are matched, and scratch
/// buffers allocated once. A context serves one thread at a time.
struct LookupContext : LookupSettings {
  bool fold_case = true;                  // match ASCII letters without regard to case
  bool check_index = false;               // hand over notices of an index file that does not fit
                                          // its manual text (a person reads them; each costs a
                                          // look at the manual's time or at one of its bytes)
  int text_threads = 1;                   // text mode's threads: 0 chooses them by the manual's
                                          // size and the processors (varek), else that many; a
                                          // server that runs many lookups at once keeps one

  // Scratch kept for the whole run.
  TextReader index;                 // the index file being scanned
  TextReader manual;                // the manual text of the page being read
  std::string folded_names;         // folded copy of the current index line's names
  std::string folded_description;   // folded copy of its description
};

/// What went wrong; each kind has its message (problem.h).
enum class ProblemKind {
  kIndexOpen,   // an index file cannot be opened: it is passed over
  kSkipData,    // its skip section is faulty: the rest of the directory is not searched
  kIndexData,   // it is faulty (a malformed line, a read error, a page that cannot be read):
                // its hits are dropped
  kManualOpen,  // the manual text of a page cannot be opened
  kManualSeek,  // the position of a page cannot be sought
  kManualRead,  // the manual text ends (or fails) before the page does
  // Notices, handed over only when the context checks index files: the entry is still printed.
  kIndexStale,  // the manual text was modified after the index file
  kEntryInLine,  // an entry's position is not the start of a line of the manual text
};

/// A problem met while finding: its kind, the file it is about, and the exact message text
/// (line end included) that varek writes to standard error for it.
struct Problem {
  ProblemKind kind;
  std::string path;  // the index file or manual text, as the message names it
  std::string text;  // the message
};

/// An index file opened by a lookup.
struct IndexFileInfo {
  std::string dir;          // the directory string it was found in ("" or ending in '/')
  std::string path;         // the directory followed by the file name, as messages name it
  std::string title;        // its title line, trimmed: the manual text's file name
  std::string manual_path;  // the directory followed by the title
};

/// One entry found: the fields of its index line. The views are valid only during the call
/// that hands it over.
struct FoundEntry {
  const IndexFileInfo* file = nullptr;  // the index file that lists it
  std::string_view names;               // the names field, ending in a blank
  std::string_view description;         // the description, with its '\n' when the line has one
  int64_t offset = 0;                   // page and text mode: the stored position of its first
                                        // line in the manual text (0 in listing mode)
  int32_t line_count = 0;               // page and text mode: its line pieces (0 in listing mode)
};

/// What the survey of one index file found (varek --manuals).
struct ManualSummary {
  IndexFileInfo file;           // its path; title and manual path when it has a title line
  bool empty = true;            // the index file holds no line at all
  int64_t lines = 0;            // the lines of its index list, counted as a lookup reads them
  bool manual_missing = false;  // the manual text cannot be opened
  bool index_stale = false;     // the manual text was modified after the index file
  bool index_faulty = false;    // a lookup would find it faulty
};

/// Where the core hands over what it finds, in the order it finds it. A front end overrides
/// what it needs; the defaults take nothing.
struct LookupReceiver {
  virtual ~LookupReceiver() = default;
  /// An entry that holds the keyword; in page mode its printed text follows through
  /// page_text. Returns false to end the lookup after this entry (and its text).
  virtual bool entry(const FoundEntry& found) {
    (void)found;
    return true;
  }
  /// Page mode: the next bytes of the printed text of the entry handed over last, in the
  /// manual's own character set, the display rules applied.
  virtual void page_text(std::string_view bytes) { (void)bytes; }
  /// Page mode: the '\n' that page_text hands over next closes a run of dropped pieces that
  /// held more than blanks (a page number, a running header): where that '\n' is an empty line
  /// of its own, it is a page break inside a paragraph, which a text match runs on over.
  virtual void page_break() {}
  /// A problem, at the point where varek reports it.
  virtual void problem(const Problem& problem) { (void)problem; }
  /// A notice (kIndexStale, kEntryInLine) of an index file that does not fit its manual text,
  /// when the context checks index files: before the text it concerns. It ends nothing.
  virtual void notice(const Problem& notice) { (void)notice; }
  /// Page mode with count_more: |count| (1 or more) further entries of |file| hold the keyword
  /// after the one handed over, as -a would hand them over; after the scan of that file, and
  /// never for a file found faulty.
  virtual void more_entries(const IndexFileInfo& file, int count) {
    (void)file;
    (void)count;
  }
  /// The survey: the summary of one index file.
  virtual void manual(const ManualSummary& summary) { (void)summary; }
};

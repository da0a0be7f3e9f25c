// Text mode: whether the printed text of a manual's entries holds a pattern, found in one pass
// over the manual in the order of the entries instead of one printed page per entry.
//
// The printed text of an entry is what read_page hands over for it, split into lines at '\n': its
// pieces with the display rules applied (dropped pieces never count), the empty line written for
// a run of dropped pieces and the empty line that closes the entry. Consecutive printed pieces
// of one manual line are one printed line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_reader.h"
#include "lookup/block_scan.h"
#include "lookup/context.h"
#include "lookup/page.h"

/// A keyword as text mode matches it.
struct TextPattern {
  std::string core;            // the bytes to find, upper-cased by fold_upper when folding
  bool at_line_start = false;  // the keyword began with '^': only at a line's first byte
  bool at_line_end = false;    // the keyword ended in '$': only ending at the line's end
  bool fold = false;           // ASCII letters match in either case
};

/// The pattern of |keyword|: a '^' at its start and a '$' at its end (of what remains) anchor it.
TextPattern make_text_pattern(std::string_view keyword, bool fold);

/// Whether the printed line |line| (without its '\n') holds |pattern| at a character start.
bool line_holds(const TextPattern& pattern, std::string_view line);

/// Whether |line| holds |pattern| at a character start at or after |from|, where the caller
/// knows that no occurrence of its core (letters folded, at a character start or not) begins
/// before |from|.
bool line_holds_from(const TextPattern& pattern, std::string_view line, size_t from);

/// The state of one printed line being matched as its pieces come.
struct LineMatcher {
  std::string carry;     // the line from the first character start not yet tested, at most
                         // the pattern's length
  size_t carry_at = 0;   // where the carry begins in the line
  bool open = false;     // a part of the line has been fed
  bool decided = false;  // nothing fed later can change the result of the line
  bool holds = false;    // the line holds the pattern
};

/// Feeds the next bytes of the open line (none of them a line end).
void matcher_feed(LineMatcher& m, const TextPattern& pattern, std::string_view bytes);

/// Ends the line. Returns whether it held the pattern; the matcher is ready for the next line.
bool matcher_finish(LineMatcher& m, const TextPattern& pattern);

/// What list_candidates found in a block of stored lines.
struct BlockCandidates {
  size_t ctrl_z = std::string_view::npos;  // the first 0x1A of the block, which ends the file
  size_t listed_to = 0;  // every place before this where the pattern may begin is listed
};

/// Lists in |found| (cleared first) the places, in order, where |filter|'s pattern may begin
/// (find_candidate's places) in data[0, size) before its first 0x1A, at most |max| of them:
/// listed_to is then the first place left out, else the 0x1A or |size|. Every byte up to the
/// 0x1A is searched, in one pass where the vector width allows. |filter| must not want a 0x1A.
/// |width| chooses the variant (any width gives the same result).
BlockCandidates list_candidates(const PatternFilter& filter, const char* data, size_t size,
                                std::vector<uint32_t>& found, size_t max,
                                VectorWidth width = widest_vector_width());

/// One manual searched for the entries of one index file, in their order.
struct TextSearch {
  const TextPattern* pattern = nullptr;  // what the entries are searched for
  const SkipRules* rules = nullptr;      // the display rules of the index file
  std::string manual_path;               // the manual text, opened at the first entry
  int shared_fd = -1;                    // or the descriptor it is read through, shared with
                                         // other searches (-1: none)
  LookupReceiver* receiver = nullptr;    // where the problems of reading the manual go
  PatternFilter filter;                  // finds where the pattern may stand in stored lines
  bool every_entry = false;              // every page that can be read holds the pattern
  bool no_entry = false;                 // no page holds it
  bool opened = false;                   // the manual is open
  TextReader manual;                     // reads the manual
  RawLines block;                        // whole stored lines that the reader delivered last
  int64_t block_base = 0;                // stored position of block.data[0]
  size_t cursor = 0;                     // the next byte of the block to look at
  bool in_long_line = false;             // a line too long for a block is read piece by piece
  std::vector<uint32_t> candidates;      // where the pattern may begin in the block, in order
  size_t listed_to = 0;                  // candidates lists every such place before this
  size_t next_listed = 0;                // the first of candidates at or after the last query
  size_t searched_from = 0;              // past listed_to, the filter found nothing from here ...
  size_t found_at = 0;                   // ... up to here (npos: to the block's end)
  bool search_cached = false;            // searched_from and found_at hold for this block
  std::string piece;                     // room for one piece as delivered, where it differs
                                         // from stored (its CR LF as one '\n')
  LineMatcher line;                      // the printed line being matched
};

/// Sets |search| up for the entries of one index file whose manual text is |manual_path|; its
/// problems go to |receiver|.
void text_search_begin(TextSearch& search, const TextPattern& pattern, const SkipRules& rules,
                       const std::string& manual_path, LookupReceiver& receiver);

/// Makes |search| read the manual through |fd|, open on it and its opener's to close, instead of
/// opening it: searches on several threads share one descriptor, and so one file.
void text_search_share(TextSearch& search, int fd);

/// What text_search_entry found for an entry.
enum class EntryText {
  kHolds,       // the entry's printed text holds the pattern
  kLacks,       // it does not
  kUnreadable,  // the page cannot be read; the problem went to the receiver as read_page hands it
};

/// Searches the printed text of the entry of |line_count| pieces at |offset|. Entries are read
/// fastest in the order of their offsets, but any order gives the same results.
EntryText text_search_entry(TextSearch& search, int64_t offset, int32_t line_count);

/// Closes the manual.
void text_search_end(TextSearch& search);

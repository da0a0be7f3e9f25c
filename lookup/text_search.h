// Text mode: whether the printed text of a manual's entries holds a pattern, found in one pass
// over the manual in the order of the entries instead of one printed page per entry.
//
// The printed text of an entry is what read_page hands over for it, split into lines at '\n': its
// pieces with the display rules applied (dropped pieces never count), the empty line written for
// a run of dropped pieces and the empty line that closes the entry. Consecutive printed pieces
// of one manual line are one printed line. A match may run on over a wrap into the next printed
// line: the blanks that end a line, its line end and the blanks that begin the next match
// nothing or one space of the pattern; a wrap passes over the empty line of a dropped run that
// held more than blanks (a page break) and ends at any other empty line or line of blanks.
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
  bool wraps = false;          // a match may run on over wraps into the printed lines after
                               // it: no anchor, and a core that some printed line can hold
  std::vector<char> boundary;  // 1 where a character of the core begins, and at its end
};

/// The pattern of |keyword|: a '^' at its start and a '$' at its end (of what remains) anchor it.
TextPattern make_text_pattern(std::string_view keyword, bool fold);

/// Whether the printed line |line| (without its '\n') holds |pattern| at a character start.
bool line_holds(const TextPattern& pattern, std::string_view line);

/// Whether |line| holds |pattern| at a character start at or after |from|, where the caller
/// knows that no occurrence of its core (letters folded, at a character start or not) begins
/// before |from|.
bool line_holds_from(const TextPattern& pattern, std::string_view line, size_t from);

/// What a match that runs on over a wrap needs of one printed line: its beginning from its
/// first non-blank character and its end before its last blanks.
struct WrapLine {
  bool has_text = false;        // the line holds more than blanks
  std::string_view head;        // from the first non-blank character on, at most the core's length
  size_t content = 0;           // bytes from that character to the end of the last non-blank one
  std::string_view tail;        // the last bytes (at most the core's length) before that end
  const char* tail_starts = nullptr;  // for each byte of the tail, 1 where it begins a character
};

/// The matches that wait at the end of a printed line for the next one.
struct WrapWait {
  std::vector<uint32_t> at;    // the core's positions they have reached, ascending
  std::vector<uint32_t> next;  // scratch for the next line
};

/// Takes the printed line |line|, which follows the last one taken (right after it, or after
/// a page break's empty line): the matches waiting in |wait| go on into it, and those that its
/// end may begin wait for the next line. Returns whether a match ended in it.
bool wrap_take_line(WrapWait& wait, const TextPattern& pattern, const WrapLine& line);

/// Describes the whole printed line |line| for wrap_take_line; |starts| is scratch.
WrapLine wrap_line_of(const TextPattern& pattern, std::string_view line, std::string& starts);

/// The state of one printed line being matched as its pieces come.
struct LineMatcher {
  std::string carry;     // the line from the first character start not yet tested, at most
                         // the pattern's length
  size_t carry_at = 0;   // where the carry begins in the line
  bool open = false;     // a part of the line has been fed
  bool decided = false;  // nothing fed later can change the result of the line
  bool holds = false;    // the line holds the pattern
  // For a pattern that wraps: what wrap_take_line needs of the line, gathered as it comes.
  bool lead_open = false;       // the last byte fed is a lead byte whose character is not known yet
  char lead = 0;                // that byte
  bool has_text = false;        // a non-blank character was fed
  size_t content = 0;           // bytes from the first non-blank character to the end of the last
  size_t after_first = 0;       // bytes fed since the first non-blank character began
  std::string head;             // the line from its first non-blank character, at most the core
  std::string tail, tail_starts;      // the end of the line before its last blanks, and where its
                                      // characters begin (1); the last core-length bytes count
  std::string blanks, blank_starts;   // the blanks fed since that end
  WrapWait wait;                // the matches waiting for the next printed line
};

/// Feeds the next bytes of the open line (none of them a line end).
void matcher_feed(LineMatcher& m, const TextPattern& pattern, std::string_view bytes);

/// Ends the line. Returns whether it held the pattern, within it or as the end of a match that
/// began on the lines before; the matcher is ready for the next line, and the matches that may
/// go on over a wrap wait in m.wait.
bool matcher_finish(LineMatcher& m, const TextPattern& pattern);

/// Makes |m| as new: no line open, no match waiting.
void matcher_reset(LineMatcher& m);

/// Ends the wraps: what follows is no line a match may run on into (a paragraph's empty line,
/// the entry's end).
void matcher_end_wraps(LineMatcher& m);

/// Which stored line ends may begin a match that runs on over a wrap: a line that ends in a
/// beginning of the core (or any line, for a core that begins with a space), with blanks after
/// it or not; and every line longer than a piece, where a dropped piece may end a printed line.
struct WrapEnds {
  bool active = false;      // the pattern wraps
  bool every_end = false;   // its core begins with a space: any line end may
  bool last[256] = {};      // a byte that may end a beginning of the core, or end a blank
  std::string core;         // the core, folded as the pattern folds it
  bool fold = false;        // letters in either case
  std::vector<uint32_t> beginnings;  // lengths of the core's beginnings that end at a character
  uint64_t ending_in[256] = {};      // bit i: beginnings[i] (of the first 64) may end in the byte
  const SkipRules* rules = nullptr;  // the display rules, which tell a line that is not printed
};

/// The wrap ends of |pattern| under the display rules |rules| (none: every line may be
/// dropped); inactive when the pattern does not wrap.
WrapEnds make_wrap_ends(const TextPattern& pattern, const SkipRules* rules);

/// Whether the stored line that ends with the LF at data[lf] may begin a match over a wrap by
/// its last bytes and the first of the line after it (data[0, size) being whole stored lines).
bool wrap_end_may_begin(const WrapEnds& ends, const char* data, size_t size, size_t lf);

/// Whether the stored line data[start, lf] may be longer than a piece.
inline bool wrap_long_line(size_t start, size_t lf) { return lf - start >= kPieceMax; }

/// Whether the stored line data[start, lf] (data[0, size) being whole stored lines) may begin a
/// match over a wrap: by its end (wrap_end_may_begin), or, for a line longer than a piece, where
/// the display rules drop a piece after its first, which ends a printed line inside it.
bool wrap_line_may_begin(const WrapEnds& ends, const char* data, size_t size, size_t start, size_t lf);

/// What list_candidates found in a block of stored lines.
struct BlockCandidates {
  size_t ctrl_z = std::string_view::npos;  // the first 0x1A of the block, which ends the file
  size_t listed_to = 0;  // every place before this where the pattern may begin is listed
};

/// Lists in |found| (cleared first) the places, in order, where |filter|'s pattern may begin
/// (find_candidate's places), and the LF of each line that |ends| says may begin a match over a
/// wrap, in data[0, size) (whole stored lines) before its first 0x1A, at most |max| of them:
/// listed_to is then the first place left out, else the 0x1A or |size|. Every byte up to the
/// 0x1A is searched, in one pass where the vector width allows. |filter| must not want a 0x1A.
/// |width| chooses the variant (any width gives the same result).
BlockCandidates list_candidates(const PatternFilter& filter, const WrapEnds& ends, const char* data,
                                size_t size, std::vector<uint32_t>& found, size_t max,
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
  WrapEnds wrap_ends;                    // finds the line ends where a match may run on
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
  std::string wrap_starts;               // scratch of wrap_line_of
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

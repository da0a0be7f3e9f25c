// Keyword lookup: the argument's manual part selects index files, the keyword their entries.
#include "lookup/search.h"

#include <cstring>
#include <optional>

#include "common/index_line.h"
#include "common/text.h"
#include "lookup/block_scan.h"
#include "lookup/index_files.h"
#include "lookup/index_fit.h"
#include "lookup/page.h"
#include "lookup/problem.h"
#include "lookup/text_search.h"
#include "lookup/text_threads.h"
#include "platform/platform.h"

namespace {

bool contains(std::string_view text, std::string_view pattern) {
  return find_at_char(text, pattern) != std::string_view::npos;
}

std::string_view folded(std::string& copy, std::string_view text) {
  copy.assign(text);
  fold_upper(copy.data(), copy.size());
  return copy;
}

}  // namespace

std::string join_dir(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

namespace {

// One index file being scanned.
struct IndexScan {
  LookupContext* ctx = nullptr;
  const LookupQuery* query = nullptr;
  LookupReceiver* receiver = nullptr;  // takes what the scan finds
  const IndexFileInfo* file = nullptr;  // the file, its title and manual path
  std::string_view pattern;  // the search pattern, folded when folding is on
  PatternFilter filter;     // finds the lines that may hold the pattern
  const SkipRules* rules = nullptr;  // the display rules of this index file, for its pages
  TextSearch* text = nullptr;        // text mode: the search of the manual's printed text
  struct ThreadedText* threaded = nullptr;  // or its search on several threads
  int hits = 0;
  bool stopped = false;              // the receiver ended the lookup
  bool counting = false;             // count_more: the first entry is printed, the rest only counted
  int more = 0;                      // the entries counted after it
};

// How a scan goes on after a piece, a line or a block of lines.
enum class ScanStep {
  kGoOn,     // nothing ends the scan yet
  kFaulty,   // a malformed index line, or a page that could not be printed: the file is faulty
  kPrinted,  // page mode without -a: the entry's page is handed over, which ends the scan with one hit
  kStopped,  // the receiver ended the lookup
};

// Hands |entry| over, one hit. Returns whether the scan goes on.
bool hand_over(IndexScan& scan, const IndexEntry& entry) {
  const FoundEntry found{scan.file, entry.names, entry.description, entry.offset, entry.line_count};
  ++scan.hits;
  if (scan.receiver->entry(found)) return true;
  scan.stopped = true;
  return false;
}

// Text mode on several threads: the entries gathered in segments, a few searched while the next
// is gathered, and each handed on in index order once searched.
struct ThreadedText {
  static constexpr size_t kInFlight = 3;  // segments handed to the threads at most
  TextSegment segments[kInFlight];
  TextThreads threads;       // after the segments, so that it ends before they go
  size_t oldest = 0;         // the segment to hand on next
  size_t in_flight = 0;      // segments handed to the threads, not yet handed on
  size_t gathered = 0;       // segments gathered so far
  ScanStep handed = ScanStep::kGoOn;  // how handing the entries on ended the scan, if it did

  TextSegment& filling() { return segments[(oldest + in_flight) % kInFlight]; }
};

// Hands the entries of a searched segment on in index order, up to one whose page cannot be
// read, whose problem goes to the receiver and makes the file faulty.
ScanStep hand_segment_on(IndexScan& scan, const TextSegment& segment) {
  for (size_t r = 0, i = 0; r < segment.run_ends.size(); ++r) {
    for (; i < segment.run_ends[r]; ++i) {
      const SegmentEntry& e = segment.entries[i];
      if (e.found == EntryText::kUnreadable) {
        scan.receiver->problem(segment.problems[r]);
        return ScanStep::kFaulty;
      }
      if (e.found != EntryText::kHolds) continue;
      IndexEntry entry;
      split_whole_index_line(segment_piece(segment, e), entry);
      if (!hand_over(scan, entry)) return ScanStep::kStopped;
    }
  }
  return ScanStep::kGoOn;
}

// Waits for the oldest segment in flight and hands its entries on, unless the scan has ended.
ScanStep hand_oldest_on(IndexScan& scan, ThreadedText& t) {
  TextSegment& segment = t.segments[t.oldest];
  text_threads_wait(t.threads, segment);
  if (t.handed == ScanStep::kGoOn) t.handed = hand_segment_on(scan, segment);
  segment_clear(segment);
  t.oldest = (t.oldest + 1) % ThreadedText::kInFlight;
  --t.in_flight;
  return t.handed;
}

// Hands the segment being gathered to the threads; when every segment is in flight, the oldest
// is handed on, which frees one to gather the next.
ScanStep pass_segment(IndexScan& scan, ThreadedText& t) {
  if (t.handed != ScanStep::kGoOn || t.filling().entries.empty()) return t.handed;
  text_threads_search(t.threads, t.filling());
  ++t.in_flight;
  ++t.gathered;
  return t.in_flight == ThreadedText::kInFlight ? hand_oldest_on(scan, t) : ScanStep::kGoOn;
}

// Text mode: takes one index line piece apart and searches the printed text of its entry.
ScanStep take_text_piece(IndexScan& scan, std::string_view piece) {
  IndexEntry entry;
  if (!split_whole_index_line(piece, entry)) return ScanStep::kFaulty;
  if (ThreadedText* t = scan.threaded) {
    const size_t most = t->gathered == 0 ? kFirstSegmentEntries : kSegmentEntries;
    if (!segment_add(t->filling(), piece, entry.offset, entry.line_count, most)) return ScanStep::kGoOn;
    return pass_segment(scan, *t);
  }
  switch (text_search_entry(*scan.text, entry.offset, entry.line_count)) {
    case EntryText::kHolds:
      return hand_over(scan, entry) ? ScanStep::kGoOn : ScanStep::kStopped;
    case EntryText::kLacks:
      return ScanStep::kGoOn;
    case EntryText::kUnreadable:
      break;
  }
  return ScanStep::kFaulty;
}

// Takes one index line piece apart and matches it.
ScanStep take_piece(IndexScan& scan, std::string_view piece) {
  if (scan.query->mode == LookupMode::kText) return take_text_piece(scan, piece);
  LookupContext& ctx = *scan.ctx;
  IndexEntry entry;
  if (!split_index_line(piece, entry)) return ScanStep::kFaulty;
  const std::string_view pattern = scan.pattern;
  const bool fold = ctx.fold_case;
  const LookupMode mode = scan.query->mode;
  if (mode == LookupMode::kList) {
    bool match = fold ? contains(folded(ctx.folded_names, entry.names), pattern) ||
                            contains(folded(ctx.folded_description, entry.description), pattern)
                      : contains(entry.names, pattern) || contains(entry.description, pattern);
    if (match && !hand_over(scan, entry)) return ScanStep::kStopped;
    return ScanStep::kGoOn;
  }
  std::string_view names = fold ? folded(ctx.folded_names, entry.names) : entry.names;
  if (!contains(names, pattern)) return ScanStep::kGoOn;
  if (!parse_index_numbers(piece, entry)) return ScanStep::kFaulty;
  if (scan.counting) {
    ++scan.more;
    return ScanStep::kGoOn;
  }
  const bool go_on = hand_over(scan, entry);
  if (ctx.check_index) check_entry_start(*scan.file, entry.offset, *scan.receiver);
  if (!read_page(ctx.manual, *scan.rules, scan.file->manual_path, entry.offset, entry.line_count, *scan.receiver))
    return ScanStep::kFaulty;
  if (!go_on) return ScanStep::kStopped;
  // With -a every matching entry is handed over, so the scan reads on to the end of the list;
  // to count the others it reads on too, handing none over.
  if (scan.query->all_entries) return ScanStep::kGoOn;
  if (!scan.query->count_more) return ScanStep::kPrinted;
  scan.counting = true;
  return ScanStep::kGoOn;
}

// Takes the pieces of one whole stored line (|size| bytes, its LF included) in their order.
ScanStep take_stored_line(IndexScan& scan, char* line, size_t size) {
  const std::string_view delivered = deliver_line(line, size);
  for (size_t off = 0; off < delivered.size(); off += kPieceMax) {
    const ScanStep step = take_piece(scan, delivered.substr(off, kPieceMax));
    if (step != ScanStep::kGoOn) return step;
  }
  return ScanStep::kGoOn;
}

// Scans a block of whole stored lines. Only the lines in which the filter finds the pattern are
// taken apart and matched; the lines before each of them cannot match and are only checked, so
// that a malformed one still ends the scan where the scan reaches it.
ScanStep scan_lines(IndexScan& scan, RawLines lines) {
  if (scan.filter.every_line) {
    // Every line is taken apart, so none needs a search or a check first.
    for (size_t pos = 0; pos < lines.size;) {
      const size_t end = pos + find_line_end(lines.data + pos, lines.size - pos) + 1;
      const ScanStep step = take_stored_line(scan, lines.data + pos, end - pos);
      if (step != ScanStep::kGoOn) return step;
      pos = end;
    }
    return ScanStep::kGoOn;
  }
  size_t pos = 0;  // the start of the first line not yet checked
  while (pos < lines.size) {
    const size_t hit = find_candidate(scan.filter, lines.data, pos, lines.size);
    const size_t checked_end = hit == std::string_view::npos ? lines.size : hit;
    const LinesChecked checked = check_lines(lines.data, pos, checked_end);
    if (!checked.well_formed) return ScanStep::kFaulty;
    if (hit == std::string_view::npos) break;
    const char* end = static_cast<const char*>(memchr(lines.data + hit, '\n', lines.size - hit));
    const size_t line_end = static_cast<size_t>(end - lines.data) + 1;
    const ScanStep step = take_stored_line(scan, lines.data + checked.line_start, line_end - checked.line_start);
    if (step != ScanStep::kGoOn) return step;
    pos = line_end;
  }
  return ScanStep::kGoOn;
}

// The result of scan_index for a scan that |step| ended. Past the first entry's page, a count of
// the others that meets a faulty line or a read error ends with no count: without it the scan
// would have ended at that page, and -a would find the file faulty and add nothing.
int scan_result(IndexScan& scan, ScanStep step) {
  if (step != ScanStep::kFaulty) return scan.hits;
  if (!scan.counting) return -1;
  scan.more = 0;
  return scan.hits;
}

// Scans the index list, from the line after "# INDEX LIST". Returns the hits, or -1.
int scan_list(TextReader& index, IndexScan& scan) {
  for (;;) {
    RawLines lines = reader_lines(index);
    if (lines.size > 0) {
      const ScanStep step = scan_lines(scan, lines);
      if (step != ScanStep::kGoOn) return scan_result(scan, step);
      continue;
    }
    // A line with no LF within a whole block, or the last line of the file: it comes piece by
    // piece, up to the piece that ends it.
    for (;;) {
      std::string_view piece = reader_next(index, kPieceMax);
      // A read error is no end of the list: the file is faulty, as for a malformed line.
      if (piece.empty()) return scan_result(scan, reader_failed(index) ? ScanStep::kFaulty : ScanStep::kGoOn);
      const ScanStep step = take_piece(scan, piece);
      if (step != ScanStep::kGoOn) return scan_result(scan, step);
      if (piece.back() == '\n') break;
    }
  }
}

}  // namespace

int scan_index(LookupContext& ctx, const LookupQuery& query, TextReader& index, IndexFileInfo& file,
               std::string& pattern, const SkipRules& rules, LookupReceiver& receiver, bool& stopped) {
  if (read_index_head(index, file.title) != HeadRead::kListed) return -1;
  file.manual_path = file.dir + file.title;
  if (ctx.check_index && query.mode != LookupMode::kList) check_index_age(index, file, receiver);
  IndexScan scan;
  scan.ctx = &ctx;
  scan.query = &query;
  scan.receiver = &receiver;
  scan.file = &file;
  scan.rules = &rules;
  const bool fold = ctx.fold_case;
  if (fold) fold_upper(pattern.data(), pattern.size());
  scan.pattern = pattern;
  int hits;
  if (query.mode != LookupMode::kText) {
    scan.filter = make_pattern_filter(pattern, fold);
    hits = scan_list(index, scan);
    if (scan.more > 0) receiver.more_entries(file, scan.more);
  } else {
    // Every entry's text is searched, so every index line is taken apart.
    scan.filter = make_pattern_filter("", fold);
    const TextPattern text_pattern = make_text_pattern(pattern, fold);
    int manual_fd = host_open_read(file.manual_path);
    std::optional<int64_t> size = manual_fd >= 0 ? host_file_size(manual_fd) : std::nullopt;
    int threads = ctx.text_threads > 0 ? ctx.text_threads : size ? text_threads_for(*size, host_processor_count()) : 1;
    if (threads <= 1 && manual_fd >= 0) {
      host_close(manual_fd);  // one thread opens the manual at the first entry
      manual_fd = -1;
    }
    std::optional<ThreadedText> threaded;
    if (threads > 1 && manual_fd >= 0) {
      threaded.emplace();
      if (!text_threads_start(threaded->threads, threads, text_pattern, rules, file.manual_path, manual_fd))
        threaded.reset();
    }
    if (threaded) {
      // The manual is read through the one descriptor opened here, so every thread reads the
      // same file. A faulty line, a read error of the index or the receiver's stop ends the
      // list; the entries gathered before it are still searched and handed on, in order.
      scan.threaded = &*threaded;
      hits = scan_list(index, scan);
      pass_segment(scan, *threaded);
      while (threaded->in_flight > 0) hand_oldest_on(scan, *threaded);
      text_threads_end(threaded->threads);
      if (threaded->handed == ScanStep::kFaulty) hits = -1;
      if (threaded->handed == ScanStep::kStopped) hits = scan.hits;
      if (threaded->handed == ScanStep::kGoOn && hits >= 0) hits = scan.hits;
    } else {
      TextSearch text;
      text_search_begin(text, text_pattern, rules, file.manual_path, receiver);
      scan.text = &text;
      hits = scan_list(index, scan);
      text_search_end(text);
    }
    threaded.reset();
    if (manual_fd >= 0) host_close(manual_fd);
  }
  stopped = scan.stopped;
  return hits;
}

int search_directory(LookupContext& ctx, const LookupQuery& query, const std::string& dir,
                     const std::string& mdf_pattern, std::string& pattern, LookupReceiver& receiver,
                     bool& stopped) {
  TextReader& index = ctx.index;
  SkipRules rules;  // the display rules of the index file being scanned, in page and text mode
  int total = 0;
  for (const std::string& name : find_index_files(dir, mdf_pattern)) {
    IndexFileInfo file;
    file.dir = dir;
    file.path = dir + name;
    if (!reader_open(index, file.path)) {
      receiver.problem(make_problem(ProblemKind::kIndexOpen, file.path));
      continue;
    }
    if (query.mode != LookupMode::kList && !load_skip_rules(index, rules)) {
      // A file that cannot be read is faulty and passed over; one whose skip section is
      // faulty ends the directory's search.
      const bool unreadable = reader_failed(index);
      receiver.problem(make_problem(unreadable ? ProblemKind::kIndexData : ProblemKind::kSkipData, file.path));
      reader_close(index);
      if (unreadable) continue;
      return 0;
    }
    if (query.mode != LookupMode::kList) reader_rewind(index);
    int hits = scan_index(ctx, query, index, file, pattern, rules, receiver, stopped);
    if (hits < 0)
      receiver.problem(make_problem(ProblemKind::kIndexData, file.path));
    else
      total += hits;
    reader_close(index);
    if (stopped) break;
  }
  return total;
}

KeywordArgument split_keyword_argument(const LookupSettings& settings, std::string_view argument) {
  KeywordArgument split;
  std::string manual = "*";
  split.keyword = std::string(argument);
  size_t colon = argument.find(':');
  if (colon != std::string_view::npos) {
    manual = std::string(argument.substr(0, colon));
    split.keyword = std::string(argument.substr(colon + 1));
    if (const std::string* aliased = find_alias(settings.aliases, manual)) manual = *aliased;
  }
  split.mdf_pattern = manual + ".MDF";
  return split;
}

std::vector<std::string> search_directories(const LookupSettings& ctx) {
  std::vector<std::string> dirs;
  std::string manual_dir;
  if (ctx.manual_dir) {
    manual_dir = join_dir(*ctx.manual_dir, "");
    dirs.push_back(manual_dir);
    if (ctx.manual_dir_only) return dirs;
  }
  const std::string prog_dir = join_dir(ctx.program_dir, "");
  if (!equal_ignoring_ascii_case(prog_dir, manual_dir)) dirs.push_back(prog_dir);
  if (auto cwd = host_current_dir()) {
    const std::string cur_dir = join_dir(*cwd, "");
    if (!equal_ignoring_ascii_case(cur_dir, manual_dir) && !equal_ignoring_ascii_case(cur_dir, prog_dir))
      dirs.push_back(cur_dir);
  }
  return dirs;
}

std::string search_pattern(LookupMode mode, std::string_view keyword) {
  if (mode == LookupMode::kText) return std::string(keyword);
  if (mode == LookupMode::kList) {
    std::string pattern(keyword);
    if (!pattern.empty() && pattern.front() == '^') pattern.front() = ' ';
    if (!pattern.empty() && pattern.back() == '$') pattern.back() = ' ';
    return pattern;
  }
  return " " + std::string(keyword) + " ";
}

int find_keyword(LookupContext& ctx, const LookupQuery& query, const std::string& mdf_pattern,
                 std::string_view keyword, LookupReceiver& receiver) {
  std::string pattern = search_pattern(query.mode, keyword);
  int total = 0;
  bool stopped = false;
  for (const std::string& dir : search_directories(ctx)) {
    total += search_directory(ctx, query, dir, mdf_pattern, pattern, receiver, stopped);
    if (stopped) break;
  }
  return total;
}

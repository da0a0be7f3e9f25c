// Keyword lookup: the argument's manual part selects index files, the keyword their entries.
#include "lookup/search.h"

#include <cstring>

#include "common/index_line.h"
#include "common/text.h"
#include "lookup/block_scan.h"
#include "lookup/index_files.h"
#include "lookup/text_search.h"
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
  std::string title;        // the title line, trimmed: the listing lines begin with it
  std::string manual_path;  // the directory followed by the title line
  std::string_view pattern;  // the search pattern, folded when folding is on
  PatternFilter filter;     // finds the lines that may hold the pattern
  const SkipRules* rules = nullptr;  // the display rules of this index file, for its pages
  TextSearch* text = nullptr;        // text mode: the search of the manual's printed text
  int hits = 0;
};

// How a scan goes on after a piece, a line or a block of lines.
enum class ScanStep {
  kGoOn,     // nothing ends the scan yet
  kFaulty,   // a malformed index line, or a page that could not be printed: the file is faulty
  kPrinted,  // page mode without -a: the entry's page is printed, which ends the scan with one hit
};

// Writes the listing line of |entry|, one hit.
void list_entry(LookupRun& run, IndexScan& scan, const IndexEntry& entry) {
  out_write(run.out, scan.title);
  out_write(run.out, ":");
  out_write(run.out, entry.names);
  out_write(run.out, "- ");
  out_write(run.out, entry.description);
  ++scan.hits;
}

// Takes one index line piece apart and matches it.
ScanStep take_piece(LookupRun& run, IndexScan& scan, std::string_view piece) {
  IndexEntry entry;
  if (!split_index_line(piece, entry)) return ScanStep::kFaulty;
  const std::string_view pattern = scan.pattern;
  const bool fold = run.options.fold_case;
  if (run.options.mode == LookupMode::kList) {
    bool match = fold ? contains(folded(run.folded_names, entry.names), pattern) ||
                            contains(folded(run.folded_description, entry.description), pattern)
                      : contains(entry.names, pattern) || contains(entry.description, pattern);
    if (match) list_entry(run, scan, entry);
    return ScanStep::kGoOn;
  }
  if (run.options.mode == LookupMode::kText) {
    if (!parse_index_numbers(piece, entry)) return ScanStep::kFaulty;
    switch (text_search_entry(*scan.text, entry.offset, entry.line_count)) {
      case EntryText::kHolds:
        list_entry(run, scan, entry);
        return ScanStep::kGoOn;
      case EntryText::kLacks:
        return ScanStep::kGoOn;
      case EntryText::kUnreadable:
        break;
    }
    return ScanStep::kFaulty;
  }
  std::string_view names = fold ? folded(run.folded_names, entry.names) : entry.names;
  if (!contains(names, pattern)) return ScanStep::kGoOn;
  if (!parse_index_numbers(piece, entry)) return ScanStep::kFaulty;
  if (!print_page(run, *scan.rules, scan.manual_path, entry.offset, entry.line_count)) return ScanStep::kFaulty;
  // With -a every matching entry is printed, so the scan reads on to the end of the list.
  if (!run.options.all_entries) return ScanStep::kPrinted;
  ++scan.hits;
  return ScanStep::kGoOn;
}

// Takes the pieces of one whole stored line (|size| bytes, its LF included) in their order.
ScanStep take_stored_line(LookupRun& run, IndexScan& scan, char* line, size_t size) {
  const std::string_view delivered = deliver_line(line, size);
  for (size_t off = 0; off < delivered.size(); off += kPieceMax) {
    const ScanStep step = take_piece(run, scan, delivered.substr(off, kPieceMax));
    if (step != ScanStep::kGoOn) return step;
  }
  return ScanStep::kGoOn;
}

// Scans a block of whole stored lines. Only the lines in which the filter finds the pattern are
// taken apart and matched; the lines before each of them cannot match and are only checked, so
// that a malformed one still ends the scan where the scan reaches it.
ScanStep scan_lines(LookupRun& run, IndexScan& scan, RawLines lines) {
  if (scan.filter.every_line) {
    // Every line is taken apart, so none needs a search or a check first.
    for (size_t pos = 0; pos < lines.size;) {
      const size_t end = pos + find_line_end(lines.data + pos, lines.size - pos) + 1;
      const ScanStep step = take_stored_line(run, scan, lines.data + pos, end - pos);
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
    const ScanStep step = take_stored_line(run, scan, lines.data + checked.line_start, line_end - checked.line_start);
    if (step != ScanStep::kGoOn) return step;
    pos = line_end;
  }
  return ScanStep::kGoOn;
}

// The result of scan_index for a scan that |step| ended.
int scan_result(ScanStep step) { return step == ScanStep::kPrinted ? 1 : -1; }

// Scans the index list, from the line after "# INDEX LIST". Returns the hits, or -1.
int scan_list(LookupRun& run, TextReader& index, IndexScan& scan) {
  for (;;) {
    RawLines lines = reader_lines(index);
    if (lines.size > 0) {
      const ScanStep step = scan_lines(run, scan, lines);
      if (step != ScanStep::kGoOn) return scan_result(step);
      continue;
    }
    // A line with no LF within a whole block, or the last line of the file: it comes piece by
    // piece, up to the piece that ends it.
    for (;;) {
      std::string_view piece = reader_next(index, kPieceMax);
      if (piece.empty()) return scan.hits;
      const ScanStep step = take_piece(run, scan, piece);
      if (step != ScanStep::kGoOn) return scan_result(step);
      if (piece.back() == '\n') break;
    }
  }
}

}  // namespace

int scan_index(LookupRun& run, TextReader& index, const std::string& dir, std::string& pattern, const SkipRules& rules) {
  std::string_view first = reader_next(index, kTitleMax);
  if (first.empty()) return -1;
  IndexScan scan;
  scan.rules = &rules;
  scan.title = trim_line_end(first);
  scan.manual_path = dir + scan.title;
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return -1;
    if (is_marker_line(line, kIndexListMarker)) break;
  }
  const bool fold = run.options.fold_case;
  if (fold) fold_upper(pattern.data(), pattern.size());
  scan.pattern = pattern;
  if (run.options.mode != LookupMode::kText) {
    scan.filter = make_pattern_filter(pattern, fold);
    return scan_list(run, index, scan);
  }
  // Every entry's text is searched, so every index line is taken apart.
  scan.filter = make_pattern_filter("", fold);
  const TextPattern text_pattern = make_text_pattern(pattern, fold);
  TextSearch text;
  text_search_begin(text, text_pattern, rules, scan.manual_path, run.out);
  scan.text = &text;
  const int hits = scan_list(run, index, scan);
  text_search_end(text);
  return hits;
}

int search_directory(LookupRun& run, const std::string& dir, const std::string& mdf_pattern, std::string& pattern) {
  TextReader& index = run.index;
  SkipRules rules;          // the display rules of the index file being scanned, in page mode
  int total = 0;
  for (const std::string& name : find_index_files(dir, mdf_pattern)) {
    const std::string path = dir + name;
    if (!reader_open(index, path)) {
      message(run.out, "Can't open data file '" + path + "'.\n");
      continue;
    }
    if (run.options.mode != LookupMode::kList) {
      if (!load_skip_rules(index, rules)) {
        message(run.out, "Skip data error in '" + path + "'.\n");
        reader_close(index);
        return 0;
      }
      reader_rewind(index);
    }
    int hits = scan_index(run, index, dir, pattern, rules);
    if (hits < 0)
      message(run.out, "Index data error in '" + path + "'.\n");
    else
      total += hits;
    reader_close(index);
  }
  return total;
}

KeywordArgument split_keyword_argument(const LookupRun& run, std::string_view argument) {
  KeywordArgument split;
  std::string manual = "*";
  split.keyword = std::string(argument);
  size_t colon = argument.find(':');
  if (colon != std::string_view::npos) {
    manual = std::string(argument.substr(0, colon));
    split.keyword = std::string(argument.substr(colon + 1));
    if (const std::string* aliased = find_alias(run.aliases, manual)) manual = *aliased;
  }
  split.mdf_pattern = manual + ".MDF";
  return split;
}

std::vector<std::string> search_directories(const LookupRun& run) {
  const Options& options = run.options;
  std::vector<std::string> dirs;
  std::string manual_dir;
  if (options.manual_dir) {
    manual_dir = join_dir(*options.manual_dir, "");
    dirs.push_back(manual_dir);
    if (options.manual_dir_only) return dirs;
  }
  const std::string prog_dir = join_dir(run.program_dir, "");
  if (!equal_ignoring_ascii_case(prog_dir, manual_dir)) dirs.push_back(prog_dir);
  if (auto cwd = host_current_dir()) {
    const std::string cur_dir = join_dir(*cwd, "");
    if (!equal_ignoring_ascii_case(cur_dir, manual_dir) && !equal_ignoring_ascii_case(cur_dir, prog_dir))
      dirs.push_back(cur_dir);
  }
  return dirs;
}

int lookup_keyword(LookupRun& run, std::string_view argument) {
  KeywordArgument split = split_keyword_argument(run, argument);
  const std::string keyword = keyword_to_manual_charset(run.keywords, split.keyword);

  std::string pattern;
  if (run.options.mode == LookupMode::kText) {
    pattern = keyword;  // its anchors are the text search's
  } else if (run.options.mode == LookupMode::kList) {
    pattern = keyword;
    if (!pattern.empty() && pattern.front() == '^') pattern.front() = ' ';
    if (!pattern.empty() && pattern.back() == '$') pattern.back() = ' ';
  } else {
    pattern = " " + keyword + " ";
  }

  int total = 0;
  for (const std::string& dir : search_directories(run))
    total += search_directory(run, dir, split.mdf_pattern, pattern);
  return total;
}

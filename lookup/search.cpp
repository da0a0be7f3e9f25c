// Keyword lookup: the argument's manual part selects index files, the keyword their entries.
#include "lookup/search.h"

#include "common/index_line.h"
#include "common/text.h"
#include "lookup/alias.h"
#include "lookup/charset.h"
#include "lookup/options.h"
#include "lookup/output.h"
#include "lookup/page.h"
#include "platform/platform.h"

namespace {

// Folded copies of the current line's fields, reused for every line of every file.
std::string folded_names, folded_description;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 0x20);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 0x20);
    if (x != y) return false;
  }
  return true;
}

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

int scan_index(TextReader& index, const std::string& dir, std::string& pattern) {
  std::string_view first = reader_next(index, kTitleMax);
  if (first.empty()) return -1;
  const std::string title(trim_line_end(first));
  const std::string manual_path = dir + title;
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return -1;
    if (trim_line_end(line) == kIndexListMarker) break;
  }
  if (options.fold_case) fold_upper(pattern.data(), pattern.size());

  int hits = 0;
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) return hits;
    IndexEntry entry;
    if (!split_index_line(line, entry)) return -1;
    if (options.list_mode) {
      bool match = options.fold_case ? contains(folded(folded_names, entry.names), pattern) ||
                                           contains(folded(folded_description, entry.description), pattern)
                                     : contains(entry.names, pattern) || contains(entry.description, pattern);
      if (!match) continue;
      out_write(title);
      out_write(":");
      out_write(entry.names);
      out_write("- ");
      out_write(entry.description);
      ++hits;
      continue;
    }
    std::string_view names = options.fold_case ? folded(folded_names, entry.names) : entry.names;
    if (!contains(names, pattern)) continue;
    if (!parse_index_numbers(line, entry)) return -1;
    return print_page(manual_path, entry.offset, entry.line_count) == 0 ? 1 : -1;
  }
}

int search_directory(const std::string& dir, const std::string& mdf_pattern, std::string& pattern) {
  static TextReader index;  // one block buffer for the whole run
  int total = 0;
  for (const std::string& name : host_find_files(dir, mdf_pattern)) {
    const std::string path = dir + name;
    if (!reader_open(index, path)) {
      message("Can't open data file '" + path + "'.\n");
      continue;
    }
    if (!options.list_mode) {
      if (load_skip_rules(index) != 0) {
        message("Skip data error in '" + path + "'.\n");
        reader_close(index);
        return 0;
      }
      reader_rewind(index);
    }
    int hits = scan_index(index, dir, pattern);
    if (hits < 0)
      message("Index data error in '" + path + "'.\n");
    else
      total += hits;
    reader_close(index);
  }
  return total;
}

int lookup_keyword(std::string_view argument) {
  std::string manual = "*";
  std::string keyword(argument);
  size_t colon = argument.find(':');
  if (colon != std::string_view::npos) {
    manual = std::string(argument.substr(0, colon));
    keyword = std::string(argument.substr(colon + 1));
    if (const std::string* aliased = find_alias(manual)) manual = *aliased;
  }
  keyword = keyword_to_manual_charset(keyword);

  std::string pattern;
  if (options.list_mode) {
    pattern = keyword;
    if (!pattern.empty() && pattern.front() == '^') pattern.front() = ' ';
    if (!pattern.empty() && pattern.back() == '$') pattern.back() = ' ';
  } else {
    pattern = " " + keyword + " ";
  }
  const std::string mdf_pattern = manual + ".MDF";

  int total = 0;
  std::string manual_dir;
  if (options.manual_dir) {
    manual_dir = join_dir(*options.manual_dir, "");
    total += search_directory(manual_dir, mdf_pattern, pattern);
    if (options.manual_dir_only) return total;
  }
  const std::string prog_dir = join_dir(program_dir, "");
  if (!equal_ignoring_ascii_case(prog_dir, manual_dir))
    total += search_directory(prog_dir, mdf_pattern, pattern);
  if (auto cwd = host_current_dir()) {
    const std::string cur_dir = join_dir(*cwd, "");
    if (!equal_ignoring_ascii_case(cur_dir, manual_dir) && !equal_ignoring_ascii_case(cur_dir, prog_dir))
      total += search_directory(cur_dir, mdf_pattern, pattern);
  }
  return total;
}

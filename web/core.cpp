// The lookup core as varek-web uses it.
#include "web/core.h"

#include "common/index_line.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "lookup/index_files.h"
#include "lookup/options.h"
#include "lookup/run.h"
#include "lookup/search.h"
#include "lookup/text_search.h"
#include "platform/platform.h"

namespace {

// The lookup run that the lookup's own functions take, holding what |settings| says.
void fill_run(const CoreSettings& settings, LookupRun& run) {
  run.options.manual_dir = settings.manual_dir;
  run.options.manual_dir_only = settings.manual_dir_only;
  run.program_dir = settings.program_dir;
  run.aliases = settings.aliases;
}

}  // namespace

void core_read_environment(CoreSettings& settings, const char* argv0) {
  Options options;
  read_environment(options, settings.aliases);
  if (!settings.manual_dir) settings.manual_dir = options.manual_dir;
  settings.program_dir =
      program_search_dir(set_program_dir(host_program_path(argv0)), kInstallBindir, kInstallDataDir);
}

std::vector<std::string> core_directories(const CoreSettings& settings) {
  LookupRun run;
  fill_run(settings, run);
  return search_directories(run);
}

std::vector<std::string> core_index_files(const std::string& dir, std::string_view mdf_pattern) {
  return find_index_files(dir, mdf_pattern);
}

bool core_wildcard_match(std::string_view pattern, std::string_view name) { return wildcard_match(pattern, name); }

CoreArgument core_split_argument(const CoreSettings& settings, std::string_view argument) {
  LookupRun run;
  fill_run(settings, run);
  KeywordArgument split = split_keyword_argument(run, argument);
  return {split.mdf_pattern, split.keyword};
}

std::string core_apply_alias(const CoreSettings& settings, std::string_view name) {
  if (const std::string* aliased = find_alias(settings.aliases, name)) return *aliased;
  return std::string(name);
}

bool core_read_index(const std::string& path, CoreIndexHead& head,
                     const std::function<void(const CoreIndexLine&)>& each, std::string& problem) {
  TextReader index;
  if (!reader_open(index, path)) {
    problem = "Can't open data file '" + path + "'.\n";
    return false;
  }
  std::string_view first = reader_next(index, kTitleMax);
  head.title = trim_line_end(first);
  reader_rewind(index);
  if (first.empty() || !load_skip_rules(index, head.rules)) {
    reader_close(index);
    problem = "Skip data error in '" + path + "'.\n";
    return false;
  }
  for (;;) {
    std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) break;
    IndexEntry entry;
    if (!split_index_line(piece, entry) || !parse_index_numbers(piece, entry)) {
      reader_close(index);
      problem = "Index data error in '" + path + "'.\n";
      return false;
    }
    each({entry.names, entry.description, entry.offset, entry.line_count});
  }
  reader_close(index);
  return true;
}

namespace {

// Appends the printed text of an entry whose first piece is next in |manual|: the pieces that
// |rules| keep, one empty line for each run of dropped ones, and one empty line after it.
// Returns false when the manual ends first.
bool read_printed(TextReader& manual, const SkipRules& rules, int32_t line_count, std::string& text) {
  bool gap = false;
  for (int32_t i = 0; i < line_count; ++i) {
    std::string_view piece = reader_next(manual, kPieceMax);
    if (piece.empty()) return false;
    if (is_filtered_line(rules, piece)) {
      gap = true;
      continue;
    }
    if (gap) text += '\n';
    gap = false;
    text.append(piece);
  }
  text += '\n';
  return true;
}

}  // namespace

bool core_entry_text(const std::string& manual_path, const SkipRules& rules, int64_t offset, int32_t line_count,
                     std::string& text, std::string& problem) {
  TextReader manual;
  text.clear();
  if (!reader_open(manual, manual_path)) {
    problem = "Can't open manual file '" + manual_path + "'\n";
    return false;
  }
  if (!reader_seek(manual, offset)) {
    reader_close(manual);
    problem = "Can't seek to manual page '" + manual_path + "'\n";
    return false;
  }
  const bool read = read_printed(manual, rules, line_count, text);
  reader_close(manual);
  if (!read) problem = "Can't read manual page '" + manual_path + "'\n";
  return read;
}

bool core_each_entry_text(const std::string& manual_path, const SkipRules& rules,
                          const std::vector<CoreEntryPlace>& entries,
                          const std::function<bool(size_t, std::string_view)>& each) {
  TextReader manual;
  if (!reader_open(manual, manual_path)) return false;
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CoreEntryPlace& place = entries[i];
    // Entries mostly follow each other: the lines between two are read over, not sought.
    while (reader_tell(manual) < place.offset && !reader_next(manual, kPieceMax).empty()) {
    }
    if (reader_tell(manual) != place.offset) reader_seek(manual, place.offset);
    text.clear();
    if (!read_printed(manual, rules, place.line_count, text)) continue;
    if (!each(i, text)) break;
  }
  reader_close(manual);
  return true;
}

bool core_text_search(const std::string& manual_path, const SkipRules& rules, std::string_view keyword,
                      const std::vector<CoreEntryPlace>& entries, const std::function<bool(size_t)>& found,
                      std::string& problem) {
  const TextPattern pattern = make_text_pattern(keyword, true);
  Output out;  // the page reader's messages go to standard error
  TextSearch search;
  text_search_begin(search, pattern, rules, manual_path, out);
  bool readable = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EntryText result = text_search_entry(search, entries[i].offset, entries[i].line_count);
    if (result == EntryText::kUnreadable) {
      problem = "Can't read manual page '" + manual_path + "'\n";
      readable = false;
      break;
    }
    if (result == EntryText::kHolds && !found(i)) break;
  }
  text_search_end(search);
  return readable;
}

// --manuals: reads each index file a lookup would open as a lookup reads it, and checks its
// manual text, so that a lookup that finds nothing can be explained.
#include "lookup/manuals.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/index_line.h"
#include "common/text.h"
#include "lookup/index_files.h"
#include "lookup/search.h"
#include "platform/platform.h"

namespace {

// What a reading of one index file found.
struct IndexSummary {
  bool empty = true;       // the file holds no line at all
  std::string title;       // the title line, trimmed
  int64_t lines = 0;       // the lines of the index list, counted as a lookup reads them
  bool faulty = false;     // a lookup would report "Index data error" for it
};

// Reads the index file: the title line, the lines up to "# INDEX LIST", then every index line,
// each checked for its ':' and '-' and its two numbers.
IndexSummary summarize_index(TextReader& index) {
  IndexSummary summary;
  std::string_view first = reader_next(index, kTitleMax);
  if (first.empty()) {
    summary.faulty = true;
    return summary;
  }
  summary.empty = false;
  summary.title = trim_line_end(first);
  for (;;) {
    std::string_view line = reader_next(index, kPieceMax);
    if (line.empty()) {
      summary.faulty = true;
      return summary;
    }
    if (trim_line_end(line) == kIndexListMarker) break;
  }
  for (;;) {
    std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) return summary;
    ++summary.lines;
    IndexEntry entry;
    if (!split_index_line(piece, entry) || !parse_index_numbers(piece, entry)) summary.faulty = true;
  }
}

// Appends |note| to the notes of a line.
void add_note(std::string& notes, std::string_view note) {
  if (!notes.empty()) notes += "; ";
  notes += note;
}

// Writes the line of the index file |path| found in |dir|.
void list_index_file(LookupRun& run, const std::string& dir, const std::string& path) {
  TextReader& index = run.index;
  if (!reader_open(index, path)) {
    message(run.out, "Can't open data file '" + path + "'.\n");
    return;
  }
  const IndexSummary summary = summarize_index(index);
  std::string notes;
  if (!summary.empty) {
    TextReader& manual = run.manual;
    if (!reader_open(manual, dir + summary.title)) {
      add_note(notes, kNoteManualMissing);
    } else {
      const auto manual_time = host_modified_time(manual.fd);
      const auto index_time = host_modified_time(index.fd);
      if (manual_time && index_time && *manual_time > *index_time) add_note(notes, kNoteIndexStale);
      reader_close(manual);
    }
  }
  reader_close(index);
  if (summary.faulty) add_note(notes, kNoteIndexFaulty);

  // The path as the messages name it, raw like them; the title goes as listing lines go.
  writer_put(*run.out.sink, path);
  out_write(run.out, "\t");
  out_write(run.out, summary.title);
  out_write(run.out, "\t" + std::to_string(summary.lines));
  if (!notes.empty()) out_write(run.out, "\t" + notes);
  out_write(run.out, "\n");
  out_finish(run.out);
}

// The message when no index file was found, naming the directories searched.
std::string nothing_found_message(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return "No index file found: no directory to search.\n";
  std::string text = "No index file found in ";
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += ", ";
    text += "'" + (dirs[i].empty() ? std::string(".") : dirs[i]) + "'";
  }
  return text + ".\n";
}

}  // namespace

int list_manuals(LookupRun& run, const std::vector<std::string_view>& keywords) {
  std::vector<std::string> patterns;
  if (keywords.empty()) patterns.push_back(split_keyword_argument(run, "").mdf_pattern);
  for (std::string_view keyword : keywords) patterns.push_back(split_keyword_argument(run, keyword).mdf_pattern);

  const std::vector<std::string> dirs = search_directories(run);
  std::vector<std::string> listed;  // the paths listed so far, so that each is listed once
  for (const std::string& pattern : patterns) {
    for (const std::string& dir : dirs) {
      for (const std::string& name : find_index_files(dir, pattern)) {
        const std::string path = dir + name;
        if (std::find(listed.begin(), listed.end(), path) != listed.end()) continue;
        listed.push_back(path);
        list_index_file(run, dir, path);
      }
    }
  }
  if (!listed.empty()) return 0;
  message(run.out, nothing_found_message(dirs));
  return 1;
}

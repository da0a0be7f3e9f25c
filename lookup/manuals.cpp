// The survey of --manuals: reads each index file a lookup would open as a lookup reads it, and
// checks its manual text, so that a lookup that finds nothing can be explained.
#include "lookup/manuals.h"

#include <cstdint>
#include <string>
#include <unordered_set>

#include "common/index_line.h"
#include "common/text.h"
#include "lookup/index_files.h"
#include "lookup/index_header.h"
#include "lookup/problem.h"
#include "lookup/search.h"
#include "platform/platform.h"

namespace {

// Reads the index file into |summary|: the title line, the lines up to "# INDEX LIST", then
// every index line, each checked for its ':' and '-' and its two numbers.
void summarize_index(TextReader& index, ManualSummary& summary) {
  const HeadRead head = read_index_head(index, summary.file.title);
  summary.empty = head == HeadRead::kEmpty;
  if (head != HeadRead::kListed) {
    summary.index_faulty = true;
    return;
  }
  for (;;) {
    std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) {
      if (reader_failed(index)) summary.index_faulty = true;
      return;
    }
    ++summary.lines;
    IndexEntry entry;
    if (!split_index_line(piece, entry) || !parse_index_numbers(piece, entry)) summary.index_faulty = true;
  }
}

// Appends |note| to the notes of a line.
void add_note(std::string& notes, std::string_view note) {
  if (!notes.empty()) notes += "; ";
  notes += note;
}

// Surveys the index file |summary.file| (its dir and path set).
void survey_index_file(LookupContext& ctx, ManualSummary& summary, LookupReceiver& receiver) {
  TextReader& index = ctx.index;
  if (!reader_open(index, summary.file.path)) {
    receiver.problem(make_problem(ProblemKind::kIndexOpen, summary.file.path));
    return;
  }
  summarize_index(index, summary);
  if (!summary.empty) {
    summary.file.manual_path = summary.file.dir + summary.file.title;
    TextReader& manual = ctx.manual;
    if (!reader_open(manual, summary.file.manual_path)) {
      summary.manual_missing = true;
    } else {
      const auto manual_time = host_modified_time(manual.fd);
      const auto index_time = host_modified_time(index.fd);
      summary.index_stale = manual_time && index_time && *manual_time > *index_time;
      reader_close(manual);
    }
  }
  reader_close(index);
  receiver.manual(summary);
}

}  // namespace

std::string manual_notes(const ManualSummary& summary) {
  std::string notes;
  if (summary.manual_missing) add_note(notes, kNoteManualMissing);
  if (summary.index_stale) add_note(notes, kNoteIndexStale);
  if (summary.index_faulty) add_note(notes, kNoteIndexFaulty);
  return notes;
}

int survey_manuals(LookupContext& ctx, const std::vector<std::string>& mdf_patterns, LookupReceiver& receiver) {
  const std::vector<std::string> dirs = search_directories(ctx);
  std::unordered_set<std::string> met;  // the paths met so far, so that each is surveyed once
  for (const std::string& pattern : mdf_patterns) {
    for (const std::string& dir : dirs) {
      for (const std::string& name : find_index_files(dir, pattern)) {
        ManualSummary summary;
        summary.file.dir = dir;
        summary.file.path = dir + name;
        if (!met.insert(summary.file.path).second) continue;
        survey_index_file(ctx, summary, receiver);
      }
    }
  }
  return static_cast<int>(met.size());
}

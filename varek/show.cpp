// varek's side of a lookup: the core hands over entries, page text, survey lines and problems,
// and this writes them as varek always has.
#include "varek/show.h"

#include <string>

#include "lookup/lookup.h"
#include "varek/messages.h"

namespace {

// Writes what the core finds to the run's output as it comes.
struct Shower final : LookupReceiver {
  VarekRun& run;
  LookupMode mode;

  Shower(VarekRun& r, LookupMode m) : run(r), mode(m) {}

  bool entry(const FoundEntry& found) override {
    // A page shows through its text alone; the other modes list the entry in one line.
    if (mode == LookupMode::kPage) return true;
    out_write(run.out, found.file->title);
    out_write(run.out, ":");
    out_write(run.out, found.names);
    out_write(run.out, "- ");
    out_write(run.out, found.description);
    return true;
  }

  void page_text(std::string_view bytes) override { out_write(run.out, bytes); }

  void problem(const Problem& problem) override { message(run.out, problem.text); }

  void manual(const ManualSummary& summary) override {
    // The path in the host's bytes, as the messages name it; the title goes as listing lines go.
    out_write_host_bytes(run.out, summary.file.path);
    out_write(run.out, "\t");
    out_write(run.out, summary.file.title);
    out_write(run.out, "\t" + std::to_string(summary.lines));
    const std::string notes = manual_notes(summary);
    if (!notes.empty()) out_write(run.out, "\t" + notes);
    out_write(run.out, "\n");
    out_finish(run.out);
  }
};

}  // namespace

int lookup_keyword(VarekRun& run, std::string_view argument) {
  const KeywordArgument split = split_keyword_argument(run.lookup, argument);
  const std::string keyword = keyword_to_manual_charset(run.keywords, split.keyword);
  const LookupQuery query{run.options.mode, run.options.all_entries};
  Shower shower(run, query.mode);
  return find_keyword(run.lookup, query, split.mdf_pattern, keyword, shower);
}

int list_manuals(VarekRun& run, const std::vector<std::string_view>& keywords) {
  std::vector<std::string> patterns;
  if (keywords.empty()) patterns.push_back(split_keyword_argument(run.lookup, "").mdf_pattern);
  for (std::string_view keyword : keywords) patterns.push_back(split_keyword_argument(run.lookup, keyword).mdf_pattern);
  Shower shower(run, LookupMode::kList);
  if (survey_manuals(run.lookup, patterns, shower) > 0) return 0;
  message(run.out, nothing_found_text(search_directories(run.lookup)));
  return 1;
}

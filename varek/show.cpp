// varek's side of a lookup: the core hands over entries, page text, survey lines and problems,
// and this writes them as varek always has.
#include "varek/show.h"

#include <algorithm>
#include <optional>
#include <string>

#include "lookup/lookup.h"
#include "varek/messages.h"
#include "varek/hints.h"
#include "platform/platform.h"

namespace {

// The extension of an index file name, which the hint of more entries leaves out of its name.
constexpr std::string_view kIndexExtension = ".MDF";

// Writes what the core finds to the run's output as it comes.
struct Shower final : LookupReceiver {
  VarekRun& run;
  LookupMode mode;
  std::string_view argument;  // the keyword argument as typed, for the hint of more entries
  std::string_view keyword;   // the same after its manual part

  Shower(VarekRun& r, LookupMode m) : run(r), mode(m) {}

  bool entry(const FoundEntry& found) override {
    run.hints.keyword_found = true;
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

  // A notice is a hint: said once a run for each index file.
  void notice(const Problem& notice) override {
    if (run.hints.on && run.hints.files_told.insert(notice.path).second) message(run.out, notice.text);
  }

  // Kept for the end of the run, once per keyword argument and index file.
  void more_entries(const IndexFileInfo& file, int count) override {
    if (!run.hints.more_told.insert(std::string(argument) + '\0' + file.path).second) return;
    std::string_view manual = std::string_view(file.path).substr(file.dir.size());
    manual.remove_suffix(std::min(manual.size(), kIndexExtension.size()));
    run.hints.more_entries.push_back(more_entries_text(count, keyword, manual, argument));
  }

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

// |names| (the manuals' bytes) in the terminal's character set, through a conversion of their
// own: the output's may be in the middle of a page.
std::vector<std::string> names_for_terminal(const VarekRun& run, std::vector<std::string> names) {
  if (run.hints.charset.empty()) return names;
  KeywordConversion unused;
  TextConversion conversion;
  if (!charset_open(run.hints.charset, unused, conversion)) return names;
  for (std::string& name : names) {
    std::string shown;
    convert_text(conversion, name, shown);
    finish_conversion(conversion, shown);
    name = std::move(shown);
  }
  return names;
}

// The manual part of |argument| (what comes before its first ':'), and whether it has one.
bool manual_part(std::string_view argument, std::string_view& part) {
  const size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return false;
  part = argument.substr(0, colon);
  return true;
}

// Says, once a run, that the manual part |part| selects no index file, naming the |manuals|.
void tell_no_manual(VarekRun& run, std::string_view part, const std::vector<std::string>& manuals) {
  if (!run.hints.parts_told.insert(std::string(part)).second) return;
  const std::string* aliased = find_alias(run.lookup.aliases, part);
  message(run.out, no_manual_text(part, aliased ? *aliased : "", manuals));
}

// Says, once a run, that the manual directory, which begins with '~', does not exist because no
// shell expanded the '~' (as after -l, where bash leaves it): no index file was found there.
void tell_unexpanded_home(VarekRun& run) {
  const std::optional<std::string>& dir = run.lookup.manual_dir;
  if (!run.hints.on || run.hints.home_told || !dir || dir->empty() || dir->front() != '~' || host_file_exists(*dir))
    return;
  run.hints.home_told = true;
  message(run.out, unexpanded_home_text(*dir, run.lookup.manual_dir_only));
}

// Says, once a run, that the manual part of |argument| selects no index file, or that there is
// none at all in the directories searched.
void tell_nothing_selected(VarekRun& run, std::string_view argument) {
  std::string_view part;
  const std::vector<std::string> manuals = existing_manuals(run.lookup);
  if (!manuals.empty() && manual_part(argument, part)) {
    tell_no_manual(run, part, manuals);
    return;
  }
  if (run.hints.no_index_file_told) return;
  run.hints.no_index_file_told = true;
  message(run.out, no_index_file_text(search_directories(run.lookup)));
}

}  // namespace

int lookup_keyword(VarekRun& run, std::string_view argument) {
  const KeywordArgument split = split_keyword_argument(run.lookup, argument);
  const std::string keyword = keyword_to_manual_charset(run.keywords, split.keyword);
  LookupQuery query{run.options.mode, run.options.all_entries};
  // A person is told of the entries that a page lookup without -a leaves out.
  query.count_more = run.hints.on && query.mode == LookupMode::kPage && !query.all_entries;
  Shower shower(run, query.mode);
  shower.argument = argument;
  shower.keyword = split.keyword;
  run.hints.keyword_found = false;
  return find_keyword(run.lookup, query, split.mdf_pattern, keyword, shower);
}

void explain_no_entry(VarekRun& run, std::string_view argument) {
  // An entry found whose page could not be printed has had its message: no name is closer.
  if (run.hints.keyword_found) return;
  const KeywordArgument split = split_keyword_argument(run.lookup, argument);
  const std::string keyword = keyword_to_manual_charset(run.keywords, split.keyword);
  Suggestions found = suggest_names(run.lookup, run.options.mode, split.mdf_pattern, keyword);
  if (found.index_files == 0)
    tell_nothing_selected(run, argument);
  else if (!found.names.empty())
    message(run.out, did_you_mean_text(names_for_terminal(run, std::move(found.names))));
  tell_unexpanded_home(run);
}

int list_manuals(VarekRun& run, const std::vector<std::string_view>& keywords) {
  std::vector<std::string> patterns;
  if (keywords.empty()) patterns.push_back(split_keyword_argument(run.lookup, "").mdf_pattern);
  for (std::string_view keyword : keywords) patterns.push_back(split_keyword_argument(run.lookup, keyword).mdf_pattern);
  Shower shower(run, LookupMode::kList);
  const bool listed = survey_manuals(run.lookup, patterns, shower) > 0;
  if (listed && !run.hints.on) return 0;
  // A manual part that selects no index file is named: in the message of a survey that listed
  // nothing although index files exist, and beside a listing as a hint.
  const std::vector<std::string> manuals = existing_manuals(run.lookup);
  bool told = false;
  for (size_t i = 0; i < keywords.size() && !manuals.empty(); ++i) {
    std::string_view part;
    if (!manual_part(keywords[i], part) || count_index_files(run.lookup, patterns[i]) > 0) continue;
    tell_no_manual(run, part, manuals);
    told = true;
  }
  if (listed) return 0;
  if (!told) {
    message(run.out, no_index_file_text(search_directories(run.lookup)));
    tell_unexpanded_home(run);
  }
  return 1;
}

void tell_more_entries(VarekRun& run) {
  for (const std::string& line : run.hints.more_entries) message(run.out, line);
  run.hints.more_entries.clear();
}

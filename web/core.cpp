// The lookup core as varek-web uses it.
#include "web/core.h"

#include <algorithm>

#include "common/index_line.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "lookup/directories.h"
#include "lookup/lookup.h"
#include "lookup/problem.h"
#include "lookup/suggest.h"
#include "platform/platform.h"

namespace {

// The context of one call into the core, holding what |settings| says; each call has its own,
// so that the server's threads never share one.
void fill_context(const CoreSettings& settings, LookupContext& ctx) {
  // Runs once per call, before the context goes to the lookup; a new setting that a lookup depends
  // on has to be passed on here too.
  ctx.manual_dir = settings.manual_dir;
  ctx.manual_dir_only = settings.manual_dir_only;
  ctx.program_dir = settings.program_dir;
  ctx.aliases = settings.aliases;
  // Fixed here instead of coming from |settings|, so the contexts filled here all carry the same
  // value.
  ctx.fold_case = true;
}

// Collects what the core hands over of one page.
struct PageText : LookupReceiver {
  // Must be set before the page is read: page_text appends through it without a null test.
  std::string* text = nullptr;
  // Keeps one message; a later problem overwrites an earlier one.
  std::string message;
  void page_text(std::string_view bytes) override { text->append(bytes); }
  void problem(const Problem& p) override { message = p.text; }
};

// Hands the entries of a text search on, and keeps the messages.
struct TextHits : LookupReceiver {
  // Both pointers borrow the arguments of core_text_search and are used without a null test, so
  // they are set before the search starts.
  const std::function<bool(const CoreTextHit&)>* found = nullptr;
  std::vector<std::string>* problems = nullptr;
  // One object refilled for each entry: a |found| that keeps a hit must copy it, for the next
  // entry overwrites it.
  CoreTextHit hit;
  bool entry(const FoundEntry& e) override {
    hit.path = e.file->path;
    hit.offset = e.offset;
    hit.line_count = e.line_count;
    return (*found)(hit);
  }
  void problem(const Problem& p) override { problems->push_back(p.text); }
};

// Keeps the notes of each surveyed index file.
struct SurveyLines : LookupReceiver {
  std::vector<CoreSurveyLine> lines;
  // The path and notes land in strings of their own, so the lines outlive the summary.
  void manual(const ManualSummary& summary) override { lines.push_back({summary.file.path, manual_notes(summary), summary.lines}); }
};

}  // namespace

// Replaces three fields whatever they held and leaves manual_dir_only alone. A manual directory
// from the command line must therefore be set after this call, or it is lost.
void core_read_environment(CoreSettings& settings, const char* argv0) {
  settings.manual_dir = manual_dir_from_environment();
  settings.aliases = aliases_from_environment();
  settings.program_dir = program_step_dir(host_program_path(argv0));
}

std::vector<std::string> core_directories(const CoreSettings& settings) {
  LookupContext ctx;
  fill_context(settings, ctx);
  return search_directories(ctx);
}

std::vector<std::string> core_index_files(const std::string& dir, std::string_view mdf_pattern) {
  return find_index_files(dir, mdf_pattern);
}

bool core_wildcard_match(std::string_view pattern, std::string_view name) { return wildcard_match(pattern, name); }

// The aliases reach the splitter through the context, so the context is filled first.
CoreArgument core_split_argument(const CoreSettings& settings, std::string_view argument) {
  LookupContext ctx;
  fill_context(settings, ctx);
  KeywordArgument split = split_keyword_argument(ctx, argument);
  return {split.mdf_pattern, split.keyword};
}

// Looks |name| up once; what an alias yields is not looked up again here.
std::string core_apply_alias(const CoreSettings& settings, std::string_view name) {
  if (const std::string* aliased = find_alias(settings.aliases, name)) return *aliased;
  return std::string(name);
}

// Reads the file twice through one opening, first for the rules, then for the head and lines. On a
// false return |head| may be partly filled.
bool core_read_index(const std::string& path, CoreIndexHead& head,
                     const std::function<void(const CoreIndexLine&)>& each, std::string& problem) {
  TextReader index;
  if (!reader_open(index, path)) {
    problem = make_problem(ProblemKind::kIndexOpen, path).text;
    return false;
  }
  if (!load_skip_rules(index, head.rules)) {
    reader_close(index);
    problem = make_problem(ProblemKind::kSkipData, path).text;
    return false;
  }
  // Loading the rules moves the reader, and the head has to be read from the start of the file.
  reader_rewind(index);
  if (read_index_head(index, head.title) != HeadRead::kListed) {
    reader_close(index);
    problem = make_problem(ProblemKind::kIndexData, path).text;
    return false;
  }
  for (;;) {
    std::string_view piece = reader_next(index, kPieceMax);
    // The one way out of the loop that leads to success; a faulty line returns from inside it.
    if (piece.empty()) break;
    IndexEntry entry;
    // The numbers are parsed only when the split succeeded, since both steps fill the same
    // |entry|.
    if (!split_index_line(piece, entry) || !parse_index_numbers(piece, entry)) {
      reader_close(index);
      problem = make_problem(ProblemKind::kIndexData, path).text;
      return false;
    }
    each({entry.names, entry.description, entry.offset, entry.line_count});
  }
  reader_close(index);
  return true;
}

bool core_entry_text(const std::string& manual_path, const SkipRules& rules, int64_t offset, int32_t line_count,
                     std::string& text, std::string& problem) {
  TextReader manual;
  PageText page;
  // PageText only appends, so text left from an earlier entry would otherwise stay in front of
  // this one. Nothing clears |text| again on failure, so it counts only when the result is true.
  text.clear();
  page.text = &text;
  const bool read = read_page(manual, rules, manual_path, offset, line_count, page);
  if (!read) problem = page.message;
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
    // Needed when reading over did not land on the offset. With the reader at 120 and the entry at
    // 200, the loop above normally stops at 200; with the entry at 50 it does not run, and this
    // goes back.
    if (reader_tell(manual) != place.offset) reader_seek(manual, place.offset);
    text.clear();
    // Starts anew for each entry, or a gap at the end of one would put a '\n' at the start of the
    // next.
    bool gap = false;
    bool whole = true;
    for (int32_t k = 0; k < place.line_count; ++k) {
      std::string_view piece = reader_next(manual, kPieceMax);
      if (piece.empty()) {
        // The manual ended inside the entry. Its partial text is not handed on, but the loop
        // continues, as a later element may have a lower offset.
        whole = false;
        break;
      }
      const PieceShown shown = show_piece(rules, gap, piece);
      // A dropped piece still counts towards line_count, which counts stored pieces, not shown
      // ones.
      if (shown == PieceShown::kDropped) continue;
      if (shown == PieceShown::kShownAfterGap) text += '\n';
      text.append(piece);
    }
    if (!whole) continue;
    text += '\n';
    // |i| is the position in |entries|, so the caller can match texts to entries even after one
    // was passed over.
    if (!each(i, text)) break;
  }
  reader_close(manual);
  return true;
}

std::vector<CoreSurveyLine> core_survey(const CoreSettings& settings) {
  LookupContext ctx;
  fill_context(settings, ctx);
  SurveyLines survey;
  survey_manuals(ctx, {"*.MDF"}, survey);
  // A member is not moved implicitly on return; without std::move the vector would be copied.
  return std::move(survey.lines);
}

std::string core_names_pattern(std::string_view keyword, bool list) {
  return search_pattern(list ? LookupMode::kList : LookupMode::kPage, keyword);
}

void core_text_search(const CoreSettings& settings, const std::string& mdf_pattern, std::string_view keyword,
                      const std::function<bool(const CoreTextHit&)>& found, std::vector<std::string>& problems) {
  LookupContext ctx;
  fill_context(settings, ctx);
  TextHits hits;
  // Borrowed for the length of this call, which both arguments outlive.
  hits.found = &found;
  hits.problems = &problems;
  LookupQuery query;
  query.mode = LookupMode::kText;
  find_keyword(ctx, query, mdf_pattern, keyword, hits);
}

std::vector<std::string> core_closest_names(std::string_view name,
                                            const std::function<void(const std::function<void(std::string_view)>&)>& each_field) {
  NameSuggester suggester;
  // The order matters: begin sets the name to compare with, |each_field| feeds the candidates, and
  // only then are the closest read out. The function handed over refers to the local |suggester|,
  // so |each_field| must not keep it.
  suggester_begin(suggester, LookupMode::kPage, name);
  each_field([&suggester](std::string_view names_field) { suggester_take_names(suggester, names_field); });
  return suggester_names(suggester);
}

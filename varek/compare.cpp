// varek --compare: two editions of manuals compared entry by entry, the report written as
// varek writes its pages (the locale's character set, the pager on a terminal).
#include "varek/compare.h"

#include <string>
#include <vector>

#include "platform/platform.h"
#include "varek/messages.h"
#include "varek/temp_files.h"

namespace {

// The temporary file name the pager shows the report under.
constexpr std::string_view kReportBase = "compare";

// Exit statuses, as diff gives them.
constexpr int kSame = 0;
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

// What the report of one run has met so far.
struct Report {
  VarekRun* run = nullptr;
  bool brief = false;
  bool differences = false;
  bool trouble = false;
};

// Writes the text of the manuals' bytes |bytes| to the report.
void put(Report& r, std::string_view bytes) { out_write(r.run->out, bytes); }

void trouble(Report& r, std::string_view text) {
  message(r.run->out, text);
  r.trouble = true;
}

// The names of an entry, one blank between them.
std::string names_text(const Catalog& catalog, EntryRef ref) {
  std::string text;
  for (std::string_view name : entry_names(catalog, ref)) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

// One line of an entry under Added or Removed: its names, and its description unless brief.
void put_entry(Report& r, const Catalog& catalog, EntryRef ref) {
  put(r, "  " + names_text(catalog, ref));
  if (!r.brief) {
    std::string_view description = entry_description(catalog, ref);
    while (!description.empty() && (description.back() == '\n' || description.back() == ' ')) description.remove_suffix(1);
    put(r, " - ");
    put(r, description);
  }
  put(r, "\n");
}

// The report of one pair of manuals, its two lines of paths written before the first thing
// reported of them.
struct ManualReport {
  Report* report = nullptr;
  const Edition* old_edition = nullptr;
  const Edition* new_edition = nullptr;
  uint32_t old_manual = 0;
  uint32_t new_manual = 0;
  bool headed = false;
  bool changed_headed = false;
};

void head(ManualReport& m) {
  m.report->differences = true;
  if (m.headed) return;
  m.headed = true;
  Output& out = m.report->run->out;
  out_write_host_bytes(out, "--- " + m.old_edition->catalog->manuals[m.old_manual].path + "\n");
  out_write_host_bytes(out, "+++ " + m.new_edition->catalog->manuals[m.new_manual].path + "\n");
}

void put_hunk(Report& r, const DiffHunk& hunk) {
  std::string title = "    @@ -" + std::to_string(hunk.old_start) + "," + std::to_string(hunk.old_count) + " +" +
                      std::to_string(hunk.new_start) + "," + std::to_string(hunk.new_count) + " @@";
  if (!hunk.heading.empty()) title += " " + hunk.heading;
  put(r, title + "\n");
  std::string line;
  for (const DiffLine& l : hunk.lines) {
    line = "    ";
    line += l.mark;
    line += l.text;
    line += '\n';
    put(r, line);
  }
}

// Whether a manual that only one edition holds has an entry that |keywords| ask for.
bool asked_for(const CatalogManual& manual, const std::vector<std::string>& keywords) {
  if (keywords.empty()) return true;
  return !compare_indexes(manual, CatalogManual(), keywords).removed.empty();
}

// Tells what a manual's index file and text say before it is compared. Returns false when it
// cannot be compared, after saying why.
bool check_manual(Report& r, const CatalogManual& manual) {
  if (manual.index_faulty) {
    trouble(r, manual.problem ? manual.problem->text : "Index data error in '" + manual.path + "'.\n");
    return false;
  }
  if (manual.manual_missing) {
    trouble(r, "Can't open manual file '" + manual.manual_path + "'\n");
    return false;
  }
  // Positions of an index older than its manual may still be right; the report goes on, and
  // the reader is told why it may be wrong.
  if (manual.index_stale) message(r.run->out, "Index file '" + manual.path + "' is older than its manual: run mkmdf\n");
  return true;
}

void compare_manuals(Report& r, const Edition& old_edition, const Edition& new_edition, uint32_t o, uint32_t n,
                     const std::vector<std::string>& keywords) {
  const Catalog& oc = *old_edition.catalog;
  const Catalog& nc = *new_edition.catalog;
  const CatalogManual& om = oc.manuals[o];
  const CatalogManual& nm = nc.manuals[n];
  const bool old_ok = check_manual(r, om);
  if (!check_manual(r, nm) || !old_ok) return;

  const IndexComparison index = compare_indexes(om, nm, keywords);
  ManualReport m{&r, &old_edition, &new_edition, o, n};
  if (!index.added.empty()) {
    head(m);
    put(r, "Added:\n");
    for (uint32_t e : index.added) put_entry(r, nc, {n, e});
  }
  if (!index.removed.empty()) {
    head(m);
    put(r, "Removed:\n");
    for (uint32_t e : index.removed) put_entry(r, oc, {o, e});
  }
  if (!index.renamed.empty()) {
    head(m);
    put(r, "Renamed:\n");
    for (const EntryPair& p : index.renamed)
      put(r, "  " + names_text(oc, {o, p.old_entry}) + " -> " + names_text(nc, {n, p.new_entry}) + "\n");
  }
  const std::optional<Problem> problem = compare_texts(om, nm, index.paired, [&](const EntryChange& change) {
    head(m);
    if (!m.changed_headed) {
      m.changed_headed = true;
      put(r, "Changed:\n");
    }
    put(r, "  " + names_text(nc, {n, change.pair.new_entry}) + "\n");
    if (!r.brief)
      for (const DiffHunk& hunk : change.hunks) put_hunk(r, hunk);
    return true;
  });
  if (problem) trouble(r, problem->text);
}

// Writes the whole report to the run's output. Returns false when an edition cannot be read.
bool write_report(Report& r, const Edition& old_edition, const Edition& new_edition,
                  const std::vector<std::string>& keywords) {
  const ManualPairs pairs = pair_manuals(old_edition, new_edition);
  auto only_in = [&](const Edition& edition, uint32_t i) {
    const CatalogManual& manual = edition.catalog->manuals[i];
    if (manual.usable() && !asked_for(manual, keywords)) return;
    r.differences = true;
    out_write_host_bytes(r.run->out, "Only in " + edition.path + ": " + manual.file_name + "\n");
  };
  for (uint32_t i : pairs.only_old) only_in(old_edition, i);
  for (uint32_t i : pairs.only_new) only_in(new_edition, i);
  for (const auto& [o, n] : pairs.pairs) compare_manuals(r, old_edition, new_edition, o, n, keywords);
  return true;
}

// Shows the report file through the pager. Returns false when /bin/sh cannot be started.
bool show_in_pager(VarekRun& run) {
  if (host_run_shell(*run.options.pager + " " + shell_quote(temp_file_name(0))) == -1) {
    message(run.out, kCantExecuteShellText);
    return false;
  }
  return true;
}

}  // namespace

int compare_editions(VarekRun& run, const std::vector<std::string_view>& arguments, bool terminal,
                     bool stdout_closed) {
  if (arguments.size() < 2) {
    message(run.out, usage_error_text({UsageFault::kCompareArguments, {}, 0}));
    message(run.out, kTryHelpText);
    return kTrouble;
  }
  Editions editions = open_editions(std::string(arguments[0]), std::string(arguments[1]));
  for (const std::optional<Problem>& problem : {editions.old_problem, editions.new_problem})
    if (problem) message(run.out, problem->text);
  if (editions.old_problem || editions.new_problem) return kTrouble;
  const Edition& old_edition = editions.old_edition;
  const Edition& new_edition = editions.new_edition;
  std::vector<std::string> keywords;
  for (size_t i = 2; i < arguments.size(); ++i) keywords.push_back(keyword_to_manual_charset(run.keywords, arguments[i]));

  Report report;
  report.run = &run;
  report.brief = run.options.brief;
  const bool direct = run.options.direct_output || !run.options.pager || !terminal;
  run.out.filter_controls = direct && terminal;
  if (direct) {
    writer_attach(run.out.standard_output, stdout_closed ? -1 : kStdoutDescriptor);
    run.out.sink = &run.out.standard_output;
    write_report(report, old_edition, new_edition, keywords);
    out_finish(run.out);
    if (!writer_flush(run.out.standard_output)) {
      message(run.out, kCantWriteOutputText);
      return kTrouble;
    }
  } else {
    host_catch_termination(remove_temp_files_on_signal);
    TextWriter file;
    std::string name;
    if (!create_temp_file_for(file, run.options.temp_dir, kReportBase, name)) {
      message(run.out, cant_create_temp_file_text(name));
      return kTrouble;
    }
    run.out.sink = &file;
    write_report(report, old_edition, new_edition, keywords);
    out_finish(run.out);
    run.out.sink = nullptr;
    if (!writer_close(file)) {
      remove_temp_files();
      message(run.out, cant_write_temp_file_text(name));
      return kTrouble;
    }
    // An empty report is not shown: there is nothing to page through.
    const bool shown = !report.differences || show_in_pager(run);
    remove_temp_files();
    if (!shown) return kTrouble;
  }
  if (report.trouble) return kTrouble;
  return report.differences ? kDifferent : kSame;
}

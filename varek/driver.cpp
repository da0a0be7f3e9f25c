// The lookup command's main flow: start-up, output decision, keyword loop, pager run, clean-up.
#include "varek/driver.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "varek/charset.h"
#include "varek/messages.h"
#include "varek/options.h"
#include "varek/output.h"
#include "varek/run.h"
#include "varek/show.h"
#include "varek/temp_files.h"

namespace {

// A descriptor number that no file has: every write to it fails.
constexpr int kNoDescriptor = -1;

// Looks each keyword up into a temporary file of its own, keeping those that received a hit.
// Returns false after a fatal failure, which it has reported.
bool look_up_into_files(VarekRun& run, const std::vector<std::string_view>& keywords) {
  TextWriter file;
  for (std::string_view keyword : keywords) {
    if (temp_file_count() >= kMaxKeptFiles) break;
    std::string name;
    if (!create_temp_file_for(file, run.options.temp_dir, keyword, name)) {
      message(run.out, cant_create_temp_file_text(name));
      return false;
    }
    run.out.sink = &file;
    int hits = lookup_keyword(run, keyword);
    out_finish(run.out);
    run.out.sink = nullptr;
    if (!writer_close(file)) {
      drop_last_temp_file();
      message(run.out, cant_write_temp_file_text(name));
      return false;
    }
    if (hits <= 0) {
      drop_last_temp_file();
      // A person is not told "No entry" of an entry found whose page could not be printed: its
      // message said why. A pipe or a file gets the line as it always has.
      if (!run.hints.on || !run.hints.keyword_found) message(run.out, no_entry_text(keyword));
      if (run.hints.on) explain_no_entry(run, keyword);
    }
  }
  return true;
}

// Looks |keyword| up straight to standard output. A person at a terminal is told when no index
// file holds it, as the pager's run tells it, and why.
void look_up_direct(VarekRun& run, std::string_view keyword) {
  if (lookup_keyword(run, keyword) > 0 || !run.hints.on || run.hints.keyword_found) return;
  message(run.out, "No entry for '" + std::string(keyword) + "'.\n");
  explain_no_entry(run, keyword);
}

// Shows the kept files in one run of the pager. Returns false when /bin/sh cannot be started.
bool run_pager(VarekRun& run) {
  std::string command = *run.options.pager;
  for (int i = 0; i < temp_file_count(); ++i) command += " " + shell_quote(temp_file_name(i));
  if (host_run_shell(command) == -1) {
    message(run.out, kCantExecuteShellText);
    return false;
  }
  return true;
}

// Opens the conversions for the terminal's character set: VCHARSET when it is set (empty for raw
// bytes), else the locale's, for all output (terminal, pager, pipes and files alike). The locale
// is a default, not a request: a character set that the host does not know leaves the bytes raw.
// Returns false after reporting a VCHARSET that the host does not know.
bool open_charset(VarekRun& run) {
  const std::optional<std::string>& charset = run.options.charset;
  if (charset) {
    if (charset->empty()) return true;
    if (charset_open(*charset, run.keywords, run.out.conversion)) {
      run.hints.charset = *charset;
      run.out.host_walk = c1_walk_of_charset(*charset);
      return true;
    }
    message(run.out, unknown_charset_text(*charset));
    return false;
  }
  if (auto name = charset_of_locale(host_locale_codeset()); name && charset_open(*name, run.keywords, run.out.conversion)) {
    run.hints.charset = *name;
    run.out.host_walk = c1_walk_of_charset(*name);
  }
  return true;
}

// Points the run's output at standard output. A standard output that was closed at the start
// now leads to /dev/null; results meant for it still fail to be written, as they did.
void attach_standard_output(VarekRun& run, bool stdout_closed) {
  writer_attach(run.out.standard_output, stdout_closed ? kNoDescriptor : kStdoutDescriptor);
  run.out.sink = &run.out.standard_output;
}

// Ends a run that wrote to standard output: what it holds is flushed. Returns |status|, or 1
// after a message when standard output could not be written.
int finish_standard_output(VarekRun& run, int status) {
  if (!writer_flush(run.out.standard_output)) {
    message(run.out, kCantWriteOutputText);
    return 1;
  }
  return status;
}

// The whole run over |run|, which starts empty.
int run_lookup(VarekRun& run, int argc, char** argv) {
  const bool stdout_closed = host_start_up();
  // A closed pipe on standard output ends the program quietly, as it does any filter.
  host_end_on_broken_pipe(true);

  read_environment(run.options, argc > 0 ? argv[0] : "");
  const bool terminal = host_stdout_is_terminal();
  const auto keywords = parse_options(argc, argv, run.options);
  Options& options = run.options;
  // --help and --version need nothing of the environment and look nothing up.
  if (keywords && options.request != Request::kLookUp) {
    attach_standard_output(run, stdout_closed);
    writer_put(run.out.standard_output, options.request == Request::kHelp ? help_text() : version_line());
    return finish_standard_output(run, 0);
  }
  run.out.filter_messages = host_stderr_is_terminal();
  // A person reads a terminal: hints go there, never to a pipe or a file.
  run.hints.on = run.out.filter_messages;
  if (!open_charset(run)) return 1;
  if (!keywords || (keywords->empty() && !options.list_manuals)) {
    if (keywords) options.usage.fault = UsageFault::kNoKeyword;
    if (run.hints.on) message(run.out, usage_error_text(options.usage));
    print_usage(run.out);
    return 1;
  }
  static_cast<LookupSettings&>(run.lookup) = std::move(options.where);
  run.lookup.fold_case = options.fold_case;
  run.lookup.check_index = run.hints.on;
  run.lookup.text_threads = 0;  // a large manual's text search on the processors there are
  if (options.list_manuals) options.direct_output = true;
  if (options.mode != LookupMode::kPage || !options.pager || !terminal) options.direct_output = true;
  run.out.filter_controls = options.direct_output && terminal;

  if (options.direct_output) {
    attach_standard_output(run, stdout_closed);
    int status = 0;
    if (options.list_manuals)
      status = list_manuals(run, *keywords);
    else
      for (std::string_view keyword : *keywords) look_up_direct(run, keyword);
    out_finish(run.out);
    status = finish_standard_output(run, status);
    tell_more_entries(run);
    return status;
  }

  host_catch_termination(remove_temp_files_on_signal);
  if (!look_up_into_files(run, *keywords)) return 1;
  if (temp_file_count() > 0 && !run_pager(run)) return 1;
  remove_temp_files();
  // After the pager has ended, where the person reads it.
  tell_more_entries(run);
  return 0;
}

}  // namespace

int run_varek(int argc, char** argv) {
  VarekRun run;
  try {
    return run_lookup(run, argc, argv);
  } catch (const std::bad_alloc&) {
    flush_standard_output(run.out);
    out_of_memory();
  }
}

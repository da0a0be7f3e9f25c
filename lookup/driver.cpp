// The lookup command's main flow: start-up, output decision, keyword loop, pager run, clean-up.
#include "lookup/driver.h"

#include <string>

#include "lookup/charset.h"
#include "lookup/options.h"
#include "lookup/output.h"
#include "lookup/search.h"
#include "lookup/temp_files.h"
#include "platform/platform.h"

namespace {

// A descriptor number that no file has: every write to it fails.
constexpr int kNoDescriptor = -1;

// Looks each keyword up into a temporary file of its own, keeping those that received a hit.
// Returns false after a fatal failure, which it has reported.
bool look_up_into_files(int argc, char** argv) {
  TextWriter file;
  for (int i = 1; i < argc; ++i) {
    if (temp_file_count() >= kMaxKeptFiles) break;
    if (!is_keyword_argument(argv[i])) continue;
    std::string name;
    if (!create_temp_file_for(file, options.temp_dir, argv[i], name)) {
      message("Can't create temporary file '" + name + "'.\n");
      return false;
    }
    out_stream = &file;
    int hits = lookup_keyword(argv[i]);
    out_finish();
    out_stream = nullptr;
    if (!writer_close(file)) {
      drop_last_temp_file();
      message("Can't write temporary file '" + name + "'.\n");
      return false;
    }
    if (hits <= 0) {
      drop_last_temp_file();
      message("No entry for '" + std::string(argv[i]) + "'.\n");
    }
  }
  return true;
}

// Shows the kept files in one run of the pager. Returns false when /bin/sh cannot be started.
bool run_pager() {
  std::string command = *options.pager;
  for (int i = 0; i < temp_file_count(); ++i) command += " " + shell_quote(temp_file_name(i));
  if (host_run_shell(command) == -1) {
    message("Can't execute shell.\n");
    return false;
  }
  return true;
}

// Opens the conversions for the terminal's character set: VCHARSET when it is set (empty for raw
// bytes), else the locale's, for output only where a person reads it. The locale is a default,
// not a request: one that the host does not know leaves the bytes raw. Returns false after
// reporting a VCHARSET that the host does not know.
bool open_charset(bool stdout_is_terminal) {
  if (options.charset) {
    if (options.charset->empty() || charset_open(*options.charset, true)) return true;
    message("Unknown character set '" + *options.charset + "'.\n");
    return false;
  }
  if (auto name = charset_of_locale(host_locale_codeset())) charset_open(*name, stdout_is_terminal);
  return true;
}

}  // namespace

int run_varek(int argc, char** argv) {
  const bool stdout_closed = host_start_up();
  // A closed pipe on standard output ends the program quietly, as it does any filter.
  host_end_on_broken_pipe(true);

  program_dir = set_program_dir(host_program_path(argc > 0 ? argv[0] : ""));
  read_environment();
  const bool terminal = host_stdout_is_terminal();
  if (!open_charset(terminal)) return 1;
  if (parse_options(argc, argv) == 0) {
    print_usage();
    return 1;
  }
  if (options.list_mode || !options.pager || !terminal) options.direct_output = true;
  out_filters_controls = options.direct_output && terminal;

  if (options.direct_output) {
    // A standard output that was closed at the start now leads to /dev/null; results meant for
    // it still fail to be written, as they did.
    TextWriter closed_output;
    if (stdout_closed) writer_attach(closed_output, kNoDescriptor);
    out_stream = stdout_closed ? &closed_output : stdout_writer();
    for (int i = 1; i < argc; ++i)
      if (is_keyword_argument(argv[i])) lookup_keyword(argv[i]);
    out_finish();
    if (!writer_flush(*out_stream)) {
      message("Can't write to standard output.\n");
      return 1;
    }
    return 0;
  }

  host_catch_termination(remove_temp_files_on_signal);
  if (!look_up_into_files(argc, argv)) return 1;
  if (temp_file_count() > 0 && !run_pager()) return 1;
  remove_temp_files();
  return 0;
}

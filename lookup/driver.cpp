// The lookup command's main flow: start-up, output decision, keyword loop, pager run, clean-up.
#include "lookup/driver.h"

#include <signal.h>

#include <string>
#include <vector>

#include "lookup/charset.h"
#include "lookup/options.h"
#include "lookup/output.h"
#include "lookup/search.h"
#include "platform/platform.h"

namespace {

bool is_switch_group(const char* arg) { return arg[0] == '-' || arg[0] == '/'; }

// Looks each keyword up into a temporary file of its own, keeping those that received a hit.
// Returns false after a fatal failure, which it has reported.
bool look_up_into_files(int argc, char** argv, std::vector<std::string>& kept) {
  TextWriter file;
  for (int i = 1; i < argc; ++i) {
    if (static_cast<int>(kept.size()) >= kMaxKeptFiles) break;
    if (is_switch_group(argv[i])) continue;
    std::string name = make_temp_name(argv[i]);
    if (!writer_create_new(file, name)) {
      message("Can't create temporary file '" + name + "'.\n");
      return false;
    }
    out_stream = &file;
    int hits = lookup_keyword(argv[i]);
    out_finish();
    out_stream = nullptr;
    if (!writer_close(file)) {
      host_remove(name);
      message("Can't write temporary file '" + name + "'.\n");
      return false;
    }
    if (hits > 0) {
      kept.push_back(name);
    } else {
      host_remove(name);
      message("No entry for '" + std::string(argv[i]) + "'.\n");
    }
  }
  return true;
}

// Shows the kept files in one run of the pager. Returns false when /bin/sh cannot be started.
bool run_pager(const std::vector<std::string>& kept) {
  std::string command = *options.pager;
  for (const std::string& name : kept) command += " " + shell_quote(name);
  if (host_run_shell(command) == -1) {
    message("Can't execute shell.\n");
    return false;
  }
  return true;
}

}  // namespace

int run_varek(int argc, char** argv) {
  // A closed pipe on standard output ends the program quietly, as it does any filter.
  signal(SIGPIPE, SIG_DFL);

  program_dir = set_program_dir(host_program_path(argc > 0 ? argv[0] : ""));
  read_environment();
  if (!options.charset.empty() && !charset_open(options.charset)) {
    message("Unknown character set '" + options.charset + "'.\n");
    return 1;
  }
  if (parse_options(argc, argv) == 0) {
    print_usage();
    return 1;
  }
  if (options.list_mode || !options.pager || !host_stdout_is_terminal()) options.direct_output = true;

  if (options.direct_output) {
    out_stream = stdout_writer();
    for (int i = 1; i < argc; ++i)
      if (!is_switch_group(argv[i])) lookup_keyword(argv[i]);
    out_finish();
    if (!writer_flush(*out_stream)) {
      message("Can't write to standard output.\n");
      return 1;
    }
    return 0;
  }

  std::vector<std::string> kept;
  if (!look_up_into_files(argc, argv, kept)) return 1;
  if (!kept.empty() && !run_pager(kept)) return 1;
  for (const std::string& name : kept) host_remove(name);
  return 0;
}

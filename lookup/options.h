// The lookup command's settings for one run: switches, environment, program directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/alias.h"
#include "lookup/output.h"

struct Options {
  bool direct_output = false;              // results go to standard output, not to the pager
  bool list_mode = false;                  // -k: list matching entries instead of printing pages
  bool fold_case = true;                   // match ASCII letters without regard to case
  bool manual_dir_only = false;            // -l: search the manual directory alone
  std::optional<std::string> manual_dir;   // VAREK, MAN or -l; absent when none is given
  std::string temp_dir;                    // where temporary files go, without a trailing '/'
  std::optional<std::string> pager;        // VPAGER or PAGER; absent when none or empty
  std::optional<std::string> charset;      // VCHARSET; empty for raw bytes, absent when not set
};

/// Writes the banner and the usage line to standard error.
void print_usage(Output& out);

/// The directory part of |path|, up to and including its last '/' or '\\' ("" when none).
std::string set_program_dir(std::string_view path);

/// The directory that the build installs the program into, and the data directory that the
/// installed program searches in place of its own: where an administrator puts the manuals and
/// index files for every user (CMake's install bindir and <datadir>/varek).
extern const std::string_view kInstallBindir;
extern const std::string_view kInstallDataDir;

/// The directory of the program-directory step for a program in |dir| (with its trailing '/',
/// as set_program_dir gives it): |data_dir| with a trailing '/' when |dir| is |bindir|, the
/// installed program's place, else |dir| itself.
std::string program_search_dir(const std::string& dir, std::string_view bindir, std::string_view data_dir);

/// Fills the manual directory, temporary directory, pager and character set settings of
/// |options| and the |aliases| from the environment.
void read_environment(Options& options, std::vector<Alias>& aliases);

/// Sets the switch fields of |options| from the arguments. Returns the keyword arguments in
/// their order (anything but a switch group, which begins with '-' or '/'; the empty argument
/// is a keyword), or none when the usage is to be shown.
std::vector<std::string_view> parse_options(int argc, const char* const* argv, Options& options);

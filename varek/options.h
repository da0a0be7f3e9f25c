// The lookup command's settings for one run: switches, environment, program directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/lookup.h"
#include "varek/output.h"

/// What a run does instead of looking keywords up, set by a whole "--" argument.
enum class Request {
  kLookUp,       // look the keywords up (the default)
  kHelp,         // --help: print the help
  kVersion,      // --version: print the version
};

/// What makes a command line call for the usage.
enum class UsageFault {
  kNone,
  kNoKeyword,      // no keyword argument, and no --manuals
  kUnknownLetter,  // a switch group holds a letter that is no switch
  kUnknownOption,  // a whole argument led by "--" that is none of the options
  kBlankAfterL,    // a group led by '/' right after an -l that has no directory: a blank between
  kNotManualName,  // after --manuals, a group led by '/' (a path, read as switch letters)
};

/// The usage error of a command line: its fault and the argument at fault.
struct UsageError {
  UsageFault fault = UsageFault::kNone;
  std::string argument;  // the argument at fault, as given
  char letter = 0;       // kUnknownLetter: the first letter that is no switch
};

struct Options {
  bool direct_output = false;              // results go to standard output, not to the pager
  LookupMode mode = LookupMode::kPage;     // -k and -t: the later letter wins
  bool all_entries = false;                // -a: page mode prints every matching entry of a file
  bool fold_case = true;                   // match ASCII letters without regard to case
  LookupSettings where;                    // where to look: VAREK or MAN, -l, the program
                                           // directory, VALIAS
  std::string temp_dir;                    // where temporary files go, without a trailing '/'
  std::optional<std::string> pager;        // VPAGER or PAGER; absent when none or empty
  std::optional<std::string> charset;      // VCHARSET; empty for raw bytes, absent when not set
  Request request = Request::kLookUp;      // --help or --version, the first of them met
  bool list_manuals = false;               // --manuals: list the index files instead of looking up
  UsageError usage;                        // why parse_options calls for the usage
};

/// Writes the banner, the usage line and the pointer to --help to standard error.
void print_usage(Output& out);

/// The help text of --help: usage, switches, environment, directories, output and status.
std::string_view help_text();

/// The line of --version: the program's name and version.
std::string version_line();

/// Fills where |options| looks (the manual directory, the aliases and the program directory of
/// the program at |program_path|) and its temporary directory, pager and character set
/// settings from the environment.
void read_environment(Options& options, std::string_view program_path);

/// Sets the switch fields of |options| from the arguments, in order: "--help" and "--version"
/// set the request and end the parse; "--manuals" sets list_manuals. Returns the keyword
/// arguments in their order (anything but a switch group, which begins with '-' or '/'; the
/// empty argument is a keyword), or nothing when a switch group holds a letter that is no
/// switch, which calls for the usage; options.usage then says what was wrong.
std::optional<std::vector<std::string_view>> parse_options(int argc, const char* const* argv, Options& options);

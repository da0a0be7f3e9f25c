// Start-up of the lookup command: program directory, environment, switches.
#include "varek/options.h"

#include "base/ascii.h"
#include "platform/platform.h"
#include "varek/messages.h"

namespace {

// The value of the first of two variables that is set, even when empty.
std::optional<std::string> first_set(const char* a, const char* b) {
  if (auto v = host_getenv(a)) return v;
  return host_getenv(b);
}

// Whether |arg| is a keyword: anything but a switch group, which begins with '-' or '/'.
bool is_keyword_argument(std::string_view arg) { return arg.empty() || (arg[0] != '-' && arg[0] != '/'); }

// The help of --help: one screen of at most 80 columns.
constexpr std::string_view kHelpText =
    "Usage: varek [-][-kicat][-l<mandir>] <[manual:]keyword>...\n"
    "Looks keywords up in the index files (*.MDF) of manuals and prints the entries.\n"
    "\n"
    "  -            write to standard output, not through the pager\n"
    "  -k           list every entry whose names or description hold the keyword\n"
    "  -t           list every entry whose text holds the keyword\n"
    "  -a           print every entry whose names hold the keyword, not the first one\n"
    "  -i           match ASCII letters in either case (the default)\n"
    "  -c           match letter case exactly\n"
    "  -l<mandir>   search only the index files in <mandir> (no blank after -l)\n"
    "  manual:      search only manual.MDF (wildcards * and ?, or a VALIAS name)\n"
    "  --manuals    list the index files a lookup would open, and what is wrong\n"
    "  --compare [--brief] OLD NEW [name...]  changes between editions; exit as diff\n"
    "  --help       show this help; --version: show the version\n"
    "Letters combine (-kc), may be led by '/' and apply to every keyword; the later\n"
    "letter wins. A ^ or $ at a keyword's ends: a blank with -k, a line end with -t.\n"
    "\n"
    "Searched in order: the directory in VAREK (else MAN), varek's own directory\n"
    "(<datadir>/varek for an installed varek), the current directory. Environment:\n"
    "VPAGER (else PAGER) the pager; TMP (else TEMP, TMPDIR) where its files go;\n"
    "VALIAS aliases name:manual,...; VCHARSET the output's character set (default:\n"
    "the locale's). Output goes through the pager when one is set and standard\n"
    "output is a terminal; -, -k and -t always write to standard output.\n"
    "Exit status: 0, also when nothing is found; 1 after a usage error or a failure.\n";

}  // namespace

void print_usage(Output& out) {
  message(out, kBannerText);
  message(out, kUsageText);
  message(out, kTryHelpText);
}

std::string_view help_text() { return kHelpText; }

std::string version_line() { return std::string("varek ") + VAREK_VERSION + "\n"; }


void read_environment(Options& options, std::string_view program_path) {
  options.where = settings_from_environment(program_path);

  // A TMP or TEMP that is set is used as it stands, even empty (the names then lie in "/"); the
  // host's temporary directory takes the place of the original platform's drive root only when
  // neither is set.
  std::string dir = first_set("TMP", "TEMP").value_or(host_temp_dir());
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  options.temp_dir = dir;

  // An empty pager command means no pager, as it does for git and others; used as it stands it
  // would make the command line run the first temporary file.
  options.pager = first_set("VPAGER", "PAGER");
  if (options.pager && options.pager->empty()) options.pager.reset();

  options.charset = host_getenv("VCHARSET");
}

namespace {

// The usage error of |arg|, a switch group whose letter at |j| is no switch. |after_empty_l|: the
// argument before it ended in an -l without a directory.
UsageError bad_group(const Options& options, std::string_view arg, size_t j, bool after_empty_l) {
  UsageError error;
  error.argument = std::string(arg);
  if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-')
    error.fault = UsageFault::kUnknownOption;
  else if (arg[0] == '/' && after_empty_l)
    error.fault = UsageFault::kBlankAfterL;
  else if (arg[0] == '/' && options.list_manuals)
    error.fault = UsageFault::kNotManualName;
  else
    error.fault = UsageFault::kUnknownLetter;
  error.letter = arg[j];
  return error;
}

}  // namespace

std::optional<std::vector<std::string_view>> parse_options(int argc, const char* const* argv, Options& options) {
  std::vector<std::string_view> keywords;
  bool empty_l = false;  // the argument before ended in an -l without a directory
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const bool after_empty_l = empty_l;
    empty_l = false;
    // After --compare the arguments are paths: one that begins with '/' is no switch group.
    if (is_keyword_argument(arg) || (options.compare && arg.size() > 1 && arg[0] == '/')) {
      keywords.push_back(arg);
      continue;
    }
    // Only these exact forms; any other "--..." is a switch group whose second '-' is no letter.
    if (arg == "--help" || arg == "--version") {
      options.request = arg == "--help" ? Request::kHelp : Request::kVersion;
      return keywords;
    }
    if (arg == "--manuals") {
      options.list_manuals = true;
      continue;
    }
    if (arg == "--compare" || arg == "--brief") {
      (arg == "--compare" ? options.compare : options.brief) = true;
      continue;
    }
    if (arg.size() == 1) options.direct_output = true;
    for (size_t j = 1; j < arg.size(); ++j) {
      char c = arg[j];
      c = ascii_lower(c);
      if (c == 'c') {
        options.fold_case = false;
      } else if (c == 'i') {
        options.fold_case = true;
      } else if (c == 'k') {
        options.mode = LookupMode::kList;
      } else if (c == 't') {
        options.mode = LookupMode::kText;
      } else if (c == 'a') {
        options.all_entries = true;
      } else if (c == 'l') {
        options.where.manual_dir_only = true;
        options.where.manual_dir = std::string(arg.substr(j + 1));
        empty_l = j + 1 == arg.size();
        break;
      } else {
        options.usage = bad_group(options, arg, j, after_empty_l);
        return std::nullopt;
      }
    }
  }
  return keywords;
}

// varek-lsp's switches.
#include "lsp/options.h"

namespace {

constexpr std::string_view kHelpText =
    "Usage: varek-lsp [-l DIR]\n"
    "A language server for C and C++ files over standard input and output: hover,\n"
    "completion and signature help from the manuals that varek reads.\n"
    "\n"
    "  -l DIR, --manual-dir=DIR  search only the index files in DIR\n"
    "  --stdio                   talk over standard input and output (the default)\n"
    "  --help                    show this help; --version: show the version\n"
    "\n"
    "The index files are found as varek finds them: the directory in VAREK (else MAN),\n"
    "the program's own directory (<datadir>/varek when installed), the current\n"
    "directory; VALIAS aliases name:manual,... The client's initializationOptions\n"
    "{\"manualDirectory\": DIR, \"aliases\": \"name:manual,...\"} take their place. A\n"
    "rebuilt index is read again at the next request. Exit status: 0 after shutdown\n"
    "and exit, 1 after exit without shutdown, a usage error or a broken input stream.\n";

}  // namespace

std::string parse_lsp_options(int argc, const char* const* argv, LspOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      options.request = arg == "--help" ? LspRequest::kHelp : LspRequest::kVersion;
      return "";
    }
    // Generic clients name the transport; standard input and output is the only one.
    if (arg == "--stdio") continue;
    if (arg == "-l" || arg == "--manual-dir") {
      if (i + 1 >= argc) return std::string(arg) + " needs a directory";
      options.manual_dir = argv[++i];
    } else if (arg.starts_with("--manual-dir=")) {
      options.manual_dir = std::string(arg.substr(13));
    } else if (arg.starts_with("-l")) {
      options.manual_dir = std::string(arg.substr(2));
    } else {
      return "unknown argument '" + std::string(arg) + "'";
    }
    if (options.manual_dir->empty()) return "-l needs a directory";
  }
  return "";
}

std::string_view lsp_help_text() { return kHelpText; }

std::string lsp_version_line() { return std::string("varek-lsp ") + VAREK_VERSION + "\n"; }

// varek-web's switches.
#include "web/options.h"

namespace {

// Needed as a check of its own because five digits can say more, up to 99999.
constexpr int kMaxPort = 65535;

constexpr std::string_view kHelpText =
    "Usage: varek-web [-l DIR] [--listen ADDR:PORT]\n"
    "Serves the manuals that varek reads to a browser: a search box that answers as\n"
    "you type, and every entry as a page with links to the entries it refers to.\n"
    "\n"
    "  -l DIR, -lDIR, --manual-dir=DIR\n"
    "                      search only the index files in DIR\n"
    "  --listen ADDR:PORT  listen there (default 127.0.0.1:8637; port 0: any free one)\n"
    "  --help              show this help; --version: show the version\n"
    "\n"
    "The index files are found as varek finds them: the directory in VAREK (else MAN),\n"
    "the program's own directory (<datadir>/varek when installed), the current\n"
    "directory; VALIAS aliases name:manual,... A rebuilt index is read again at the\n"
    "next request. Only requests for localhost (or the --listen address) are answered.\n"
    "Ends on SIGINT or SIGTERM. Exit status: 0, or 1 after a usage error or when it\n"
    "cannot listen.\n";

}  // namespace

// Splits at the colon before the port and reads the digits by hand, so a sign or a blank fails.
// |port| is written only on success, but |address| may already have changed when false is
// returned.
bool parse_listen(std::string_view value, std::string& address, int& port) {
  size_t colon = std::string_view::npos;
  if (!value.empty() && value.front() == '[') {
    const size_t close = value.find(']');
    if (close == std::string_view::npos || close + 1 >= value.size() || value[close + 1] != ':') return false;
    // For "[::1]:0" the bracket closes at 4, so the address is the three characters from 1, "::1",
    // and the port's colon is at 5.
    address = std::string(value.substr(1, close - 1));
    colon = close + 1;
  } else {
    // The last colon is the one taken, so "::1:80" splits into "::1" and "80" and is then turned
    // down for the colon left in its address.
    colon = value.rfind(':');
    if (colon == std::string_view::npos) return false;
    address = std::string(value.substr(0, colon));
    if (address.find(':') != std::string::npos) return false;  // IPv6 needs its brackets
  }
  const std::string_view digits = value.substr(colon + 1);
  // The limit of five digits also keeps the sum below from overflowing an int.
  if (address.empty() || digits.empty() || digits.size() > 5) return false;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > kMaxPort) return false;
  port = n;
  return true;
}

std::string parse_web_options(int argc, const char* const* argv, WebOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      options.request = arg == "--help" ? WebRequest::kHelp : WebRequest::kVersion;
      return "";
    }
    if (arg == "--listen" || arg.starts_with("--listen=")) {
      std::string_view value;
      if (arg == "--listen") {
        if (i + 1 >= argc) return "--listen needs ADDR:PORT";
        value = argv[++i];
      } else {
        value = arg.substr(9);
      }
      if (!parse_listen(value, options.address, options.port))
        return "--listen wants ADDR:PORT (such as 127.0.0.1:8637 or [::1]:0), not '" + std::string(value) + "'";
      continue;
    }
    // The directory: -l DIR, -lDIR, --manual-dir=DIR or --manual-dir DIR.
    if (arg == "-l" || arg == "--manual-dir") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return std::string(arg) + " needs a directory";
      options.manual_dir = std::string(argv[++i]);
      continue;
    }
    if (arg.starts_with("--manual-dir=")) {
      if (arg.size() == 13) return "--manual-dir= needs a directory";
      options.manual_dir = std::string(arg.substr(13));
      continue;
    }
    if (arg.starts_with("-l")) {
      options.manual_dir = std::string(arg.substr(2));
      continue;
    }
    return "unknown argument '" + std::string(arg) + "'";
  }
  return "";
}

std::string_view web_help_text() { return kHelpText; }

std::string web_version_line() { return std::string("varek-web ") + VAREK_VERSION + "\n"; }

std::string url_host(std::string_view address) {
  if (address.find(':') != std::string_view::npos) return "[" + std::string(address) + "]";
  return std::string(address);
}

// varek-web's command line: -l DIR (-lDIR, --manual-dir=DIR), --listen ADDR:PORT, --help, --version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The port varek-web listens on unless --listen names another.
inline constexpr int kDefaultPort = 8637;
/// The address varek-web listens on unless --listen names another.
inline constexpr std::string_view kDefaultAddress = "127.0.0.1";

/// What a run of varek-web does.
enum class WebRequest {
  kServe,    // serve the manuals
  kHelp,     // --help
  kVersion,  // --version
};

struct WebOptions {
  WebRequest request = WebRequest::kServe;
  std::optional<std::string> manual_dir;  // -l DIR: search that directory alone
  std::string address{kDefaultAddress};   // --listen: the numeric address, without brackets
  int port = kDefaultPort;                // --listen: the port, 0 for any free one
};

/// Sets |options| from the arguments. Returns "" or the reason of a usage error.
std::string parse_web_options(int argc, const char* const* argv, WebOptions& options);

/// Takes "ADDR:PORT" ("127.0.0.1:8637", "[::1]:0") apart into |address| and |port|. Returns
/// false when it is not of that form or the port is not a number from 0 to 65535.
bool parse_listen(std::string_view value, std::string& address, int& port);

/// The help text of --help.
std::string_view web_help_text();

/// The line of --version.
std::string web_version_line();

/// The address as a URL names it: an IPv6 one in brackets.
std::string url_host(std::string_view address);

// varek-lsp's command line: -l DIR, --help, --version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// What a run of varek-lsp does.
enum class LspRequest {
  kServe,    // answer a client on standard input and output
  kHelp,     // --help
  kVersion,  // --version
};

struct LspOptions {
  LspRequest request = LspRequest::kServe;
  std::optional<std::string> manual_dir;  // -l DIR: search that directory alone
};

/// Sets |options| from the arguments. Returns "" or the reason of a usage error.
std::string parse_lsp_options(int argc, const char* const* argv, LspOptions& options);

/// The help text of --help.
std::string_view lsp_help_text();

/// The line of --version.
std::string lsp_version_line();

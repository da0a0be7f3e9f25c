// What the POSIX host services share among their files: path helpers, the termination signals
// and the signal handler's record of a temporary file. Only platform/ includes it.
#pragma once

#include <signal.h>

#include <optional>
#include <string>

namespace posix {

/// Splits a path into the directory to open ("." for none) and the last component.
void split_path(const std::string& path, std::string& dir, std::string& name);

/// The path of the first entry (in byte order) whose name equals the last component of |path|
/// but for ASCII letter case, or nothing. The exact name is the caller's first try.
std::optional<std::string> case_variant(const std::string& path);

/// A path with a NUL byte inside names no file: the host would see only the bytes before it.
inline bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

/// SIGINT, SIGTERM and SIGHUP, the signals that host_catch_termination catches.
sigset_t termination_signals();

/// Holds the termination signals back for as long as it lives, so that a name on disk and the
/// handler's record of it change together.
struct TerminationHold {
  sigset_t before;
  TerminationHold() {
    sigset_t set = termination_signals();
    sigprocmask(SIG_BLOCK, &set, &before);
  }
  ~TerminationHold() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

/// The named temporary file of a FileReplacement, removed when a signal ends the program; set
/// and cleared with the termination signals held.
extern const char* volatile replacement_temp;

}  // namespace posix

// The program's process: start-up and exit, signals, and commands run through /bin/sh.
#pragma once

#include <string>
#include <string_view>

/// Ends the program at once with |status|: no exit handlers, no destructors, no flush of any
/// buffer, so that it is safe where the program's own state may be broken (memory exhausted).
[[noreturn]] void host_exit_now(int status);

/// Prepares the standard descriptors and signals at start-up: each of descriptors 0, 1 and 2
/// that is closed is opened on /dev/null, so that no file opened later takes its number, and
/// SIGXFSZ is ignored, so that a file size limit fails a write instead of ending the program.
/// Returns whether standard output was closed.
bool host_start_up();

/// Lets a write to a pipe without a reader end the program (|ends_program|, the default for a
/// filter) or merely fail.
void host_end_on_broken_pipe(bool ends_program);

/// Runs |command| through /bin/sh and waits for it, ignoring SIGINT and SIGQUIT meanwhile. A
/// SIGTERM or SIGHUP caught by host_catch_termination meanwhile is passed on to the command,
/// which is waited for before the cleanup runs. Returns the command's exit status (128 + signal
/// when a signal ended it), or -1 when /bin/sh could not be started.
int host_run_shell(const std::string& command);

/// From now on SIGINT, SIGTERM and SIGHUP remove the temporary file of a FileReplacement, run
/// |cleanup| (which must be async-signal-safe; may be null) and then end the program by that
/// signal.
void host_catch_termination(void (*cleanup)());

/// Holds back (true) or lets through again (false) the signals of host_catch_termination.
void host_hold_termination(bool hold);

/// The number of processors the program may run on (at least 1).
int host_processor_count();

/// |text| quoted for /bin/sh so that it stands for exactly these bytes as one word.
std::string shell_quote(std::string_view text);

// The environment the program runs in: variables, the terminal, the locale, the temporary
// directory.
#pragma once

#include <optional>
#include <string>

/// The value of the environment variable, or nothing when it is not set.
std::optional<std::string> host_getenv(const char* name);

/// Whether standard output is a terminal.
bool host_stdout_is_terminal();

/// Whether standard error is a terminal.
bool host_stderr_is_terminal();

/// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG, in that order) as the host
/// names it, such as "UTF-8" or "ANSI_X3.4-1968". For a locale that the host does not have, the
/// codeset that its name spells ("UTF-8" of "ja_JP.UTF-8"), or nothing when the name has none.
/// Leaves the program's own locale at "C".
std::optional<std::string> host_locale_codeset();

/// The temporary directory of the host: TMPDIR when set and not empty, else "/tmp".
std::string host_temp_dir();

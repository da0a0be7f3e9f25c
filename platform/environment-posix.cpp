// The environment on Linux and other POSIX hosts: variables, the terminal, the locale.
#include "platform/environment.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/locale_name.h"

std::optional<std::string> host_getenv(const char* name) {
  const char* value = getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool host_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool host_stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::optional<std::string> host_locale_codeset() {
  std::optional<std::string> codeset;
  // The name is copied before the locale goes back to "C", which may free it.
  if (setlocale(LC_CTYPE, "")) {
    codeset = nl_langinfo(CODESET);
  } else {
    // A locale that is not installed (common in containers): its name still says the codeset.
    // The name is the one setlocale tried, the first of these that is set and not empty.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = getenv(variable);
      if (name && *name) {
        codeset = codeset_in_locale_name(name);
        break;
      }
    }
  }
  setlocale(LC_CTYPE, "C");
  return codeset;
}

std::string host_temp_dir() {
  const char* dir = getenv("TMPDIR");
  return (dir && *dir) ? dir : "/tmp";
}

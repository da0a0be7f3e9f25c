// One scratch directory per fuzzing process, rewritten for every input.
#include "common/fuzz_util.h"

#include <cstdio>
#include <cstdlib>

#include "common/test_util.h"

namespace {

// Made on first use; its destructor removes it with its files when the process exits.
const ScopedTempDir& scratch_dir() {
  static const ScopedTempDir dir;
  return dir;
}

}  // namespace

std::string fuzz_scratch_path(std::string_view name) { return scratch_dir().path + std::string(name); }

std::string fuzz_write_scratch(std::string_view name, std::string_view bytes) {
  std::string path = fuzz_scratch_path(name);
  write_file(path, std::string(bytes));
  return path;
}

void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "failed: %s\n", what);
  abort();
}

size_t model_skip_blanks(std::string_view text, size_t pos) {
  for (;;) {
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      ++pos;
    else if (pos + 1 < text.size() && text[pos] == '\x81' && text[pos + 1] == '\x40')
      pos += 2;
    else
      return pos;
  }
}

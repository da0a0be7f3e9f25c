// One scratch directory per fuzzing process, rewritten for every input.
#include "common/fuzz_util.h"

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

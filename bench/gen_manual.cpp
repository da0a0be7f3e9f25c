// gen_manual: writes the synthetic benchmark manual of a given size in megabytes and style.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/manual_gen.h"

namespace {

// The size written when none is given, in megabytes of 2^20 bytes.
constexpr uint64_t kDefaultMegabytes = 200;
constexpr uint64_t kMegabyte = 1024 * 1024;
// Page lengths: a page must hold an entry's heading, its name text and the heading after it.
constexpr long kMinPageLines = 10;
constexpr long kMaxPageLines = 1000;

int usage() {
  fprintf(stderr,
          "usage: gen_manual OUTPUT [MEGABYTES [dense|prose [PAGE_LINES]]]   (default %" PRIu64 " dense %d)\n",
          kDefaultMegabytes, kPageBodyLines);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) return usage();
  uint64_t megabytes = kDefaultMegabytes;
  if (argc >= 3) {
    char* end = nullptr;
    megabytes = strtoull(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || megabytes == 0) return usage();
  }
  ManualStyle style = ManualStyle::kDense;
  if (argc >= 4) {
    if (strcmp(argv[3], "prose") == 0)
      style = ManualStyle::kProse;
    else if (strcmp(argv[3], "dense") != 0)
      return usage();
  }
  // Pages of another length move every page break and leave the entries' text as it is.
  int page_lines = kPageBodyLines;
  if (argc == 5) {
    char* end = nullptr;
    const long lines = strtol(argv[4], &end, 10);
    if (*argv[4] == '\0' || *end != '\0' || lines < kMinPageLines || lines > kMaxPageLines) return usage();
    page_lines = static_cast<int>(lines);
  }
  ManualStats stats;
  if (!write_manual(argv[1], megabytes * kMegabyte, stats, style, page_lines)) {
    fprintf(stderr, "gen_manual: cannot write '%s'\n", argv[1]);
    return 1;
  }
  printf("bytes=%" PRIu64 " lines=%" PRIu64 " entries=%" PRIu64 " long_lines=%" PRIu64 "\n", stats.bytes,
         stats.lines, stats.entries, stats.long_lines);
  return 0;
}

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

int usage() {
  fprintf(stderr, "usage: gen_manual OUTPUT [MEGABYTES [dense|prose]]   (default %" PRIu64 " dense)\n",
          kDefaultMegabytes);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return usage();
  uint64_t megabytes = kDefaultMegabytes;
  if (argc >= 3) {
    char* end = nullptr;
    megabytes = strtoull(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || megabytes == 0) return usage();
  }
  ManualStyle style = ManualStyle::kDense;
  if (argc == 4) {
    if (strcmp(argv[3], "prose") == 0)
      style = ManualStyle::kProse;
    else if (strcmp(argv[3], "dense") != 0)
      return usage();
  }
  ManualStats stats;
  if (!write_manual(argv[1], megabytes * kMegabyte, stats, style)) {
    fprintf(stderr, "gen_manual: cannot write '%s'\n", argv[1]);
    return 1;
  }
  printf("bytes=%" PRIu64 " lines=%" PRIu64 " entries=%" PRIu64 " long_lines=%" PRIu64 "\n", stats.bytes,
         stats.lines, stats.entries, stats.long_lines);
  return 0;
}

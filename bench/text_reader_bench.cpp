// Piece reading speed of the text reader over a manual text, in bytes per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/manual_gen.h"
#include "common/test_util.h"
#include "common/text_reader.h"

namespace {

// Size of the generated manual that is read: large against the reader's block, small enough
// to stay in the page cache.
constexpr uint64_t kManualBytes = 16 * 1024 * 1024;
// Lines of the long-line file, and their length before the line end.
constexpr size_t kLongLines = 4096;
constexpr size_t kLongLineBytes = 4000;

struct Fixture {
  ScopedTempDir dir;
  std::string manual;      // the generated manual
  uint64_t manual_bytes = 0;
  std::string long_lines;  // lines of several pieces each
  uint64_t long_bytes = 0;
};

const Fixture& fixture() {
  // Destroyed at exit, so that its temporary directory goes with it.
  static const std::unique_ptr<Fixture> f([] {
    auto* made = new Fixture;
    made->manual = made->dir.path + "TARVIC.MAN";
    ManualStats stats;
    if (!write_manual(made->manual, kManualBytes, stats)) abort();
    made->manual_bytes = stats.bytes;
    std::string text;
    for (size_t i = 0; i < kLongLines; ++i) text += std::string(kLongLineBytes, 'a' + i % 26) + "\r\n";
    made->long_lines = made->dir.path + "LONG.TXT";
    write_file(made->long_lines, text);
    made->long_bytes = text.size();
    return made;
  }());
  return *f;
}

// Reads the whole file piece by piece, as the index builder and the page printer do.
void read_all(benchmark::State& state, const std::string& path, uint64_t bytes) {
  TextReader reader;
  for (auto _ : state) {
    if (!reader_open(reader, path)) {
      state.SkipWithError("cannot open the file");
      return;
    }
    uint64_t pieces = 0;
    for (std::string_view piece; !(piece = reader_next(reader)).empty();) ++pieces;
    benchmark::DoNotOptimize(pieces);
    reader_close(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ReaderManual(benchmark::State& state) {
  read_all(state, fixture().manual, fixture().manual_bytes);
}
BENCHMARK(BM_ReaderManual)->Unit(benchmark::kMillisecond);

void BM_ReaderLongLines(benchmark::State& state) {
  read_all(state, fixture().long_lines, fixture().long_bytes);
}
BENCHMARK(BM_ReaderLongLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

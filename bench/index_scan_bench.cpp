// Speed of the keyword scan over an index list, in bytes per second: taking every line apart
// and searching its names field, as a page lookup of a missing keyword does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/index_line.h"
#include "common/test_util.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "common/text_writer.h"

namespace {

// Index lines in the list: as many as a manual of about 200 MB has.
constexpr int kEntries = 185000;
// A names field that no line holds, so every line is taken apart and searched.
constexpr std::string_view kMissing = " TVNOSUCHFUNCTION ";

const char* const kSubjects[] = {"File", "Window", "Socket", "Timer", "String", "Memory"};
const char* const kActions[] = {"Open", "Close", "Read", "Write", "Create", "Delete"};

struct Fixture {
  ScopedTempDir dir;
  std::string text;   // the index list as delivered, '\n' line ends
  std::string path;   // the same list in an index file, CR LF line ends
  uint64_t file_bytes = 0;
};

const Fixture& fixture() {
  // Destroyed at exit, so that its temporary directory goes with it.
  static const std::unique_ptr<Fixture> f([] {
    auto* made = new Fixture;
    int64_t offset = 1000;
    for (int i = 0; i < kEntries; ++i) {
      std::string stem = std::string("tv") + kSubjects[i % 6] + kActions[(i / 6) % 6];
      std::string names = " " + stem + std::to_string(i) + " ";
      if (i % 3 == 0) names += stem + "Ex" + std::to_string(i) + " ";
      int32_t count = 20 + i % 40;
      // The description: Shift-JIS text as the builder copies it from the manual.
      made->text += format_index_line(offset, count, names, "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8A\x4A\x82\xAD");
      offset += count * 40;
    }
    made->path = made->dir.path + "TARVIC.MDF";
    TextWriter writer;
    if (!open_text_writer(writer, made->path)) abort();
    writer_put(writer, made->text);
    if (!writer_close(writer)) abort();
    made->file_bytes = made->text.size() + kEntries;  // each '\n' stored as CR LF
    return made;
  }());
  return *f;
}

bool line_matches(std::string_view line, std::string_view pattern) {
  IndexEntry entry;
  return split_index_line(line, entry) && find_at_char(entry.names, pattern) != std::string_view::npos;
}

// The lines held in memory: the cost of the scan without the reading.
void BM_IndexScanMemory(benchmark::State& state) {
  const std::string& text = fixture().text;
  for (auto _ : state) {
    int hits = 0;
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find('\n', pos) + 1;
      hits += line_matches(std::string_view(text).substr(pos, end - pos), kMissing);
      pos = end;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IndexScanMemory)->Unit(benchmark::kMillisecond);

// The same scan with the case folding of the default lookup: each names field copied and folded.
void BM_IndexScanMemoryFolded(benchmark::State& state) {
  const std::string& text = fixture().text;
  std::string folded;
  for (auto _ : state) {
    int hits = 0;
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find('\n', pos) + 1;
      IndexEntry entry;
      if (split_index_line(std::string_view(text).substr(pos, end - pos), entry)) {
        folded.assign(entry.names);
        fold_upper(folded.data(), folded.size());
        hits += find_at_char(folded, kMissing) != std::string_view::npos;
      }
      pos = end;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IndexScanMemoryFolded)->Unit(benchmark::kMillisecond);

// The index file read piece by piece from the page cache and scanned.
void BM_IndexScanFile(benchmark::State& state) {
  const Fixture& f = fixture();
  TextReader reader;
  for (auto _ : state) {
    if (!reader_open(reader, f.path)) {
      state.SkipWithError("cannot open the index file");
      return;
    }
    int hits = 0;
    for (std::string_view line; !(line = reader_next(reader)).empty();) hits += line_matches(line, kMissing);
    benchmark::DoNotOptimize(hits);
    reader_close(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.file_bytes));
}
BENCHMARK(BM_IndexScanFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

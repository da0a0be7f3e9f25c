// The threads of a text search: each takes the next run to search, searches it with a search of
// its own over the shared descriptor, and says when it is done.
#include "lookup/text_threads.h"

#include <algorithm>
#include <system_error>

int text_threads_for(int64_t size, int processors) {
  const int wanted = size >= kTextFourThreadsFrom ? 4 : size >= kTextTwoThreadsFrom ? 2 : 1;
  return std::max(1, std::min({wanted, processors, kTextThreadsMax}));
}

bool segment_add(TextSegment& segment, std::string_view piece, int64_t offset, int32_t line_count,
                 size_t max_entries) {
  SegmentEntry entry;
  entry.offset = offset;
  entry.line_count = line_count;
  entry.piece_at = static_cast<uint32_t>(segment.pieces.size());
  entry.piece_size = static_cast<uint32_t>(piece.size());
  segment.pieces.append(piece);
  segment.entries.push_back(entry);
  return segment.entries.size() >= max_entries || segment.pieces.size() >= kSegmentBytes;
}

std::string_view segment_piece(const TextSegment& segment, const SegmentEntry& entry) {
  return std::string_view(segment.pieces).substr(entry.piece_at, entry.piece_size);
}

void segment_clear(TextSegment& segment) {
  segment.entries.clear();
  segment.pieces.clear();
  segment.run_ends.clear();
}

namespace {

// Searches run |r| of |segment| in index order, up to its first entry that cannot be read.
void search_run(TextWorker& worker, TextSegment& segment, size_t r) {
  const size_t begin = r == 0 ? 0 : segment.run_ends[r - 1];
  for (size_t i = begin; i < segment.run_ends[r]; ++i) {
    SegmentEntry& entry = segment.entries[i];
    entry.found = text_search_entry(worker.search, entry.offset, entry.line_count);
    if (entry.found == EntryText::kUnreadable) {
      segment.problems[r] = worker.keeper.kept;
      return;
    }
  }
}

// The life of thread |index|: the next run to search, until the threads end.
void work(TextThreads& t, size_t index) {
  TextWorker& worker = *t.workers[index];
  for (;;) {
    std::pair<TextSegment*, size_t> run;
    {
      std::unique_lock<std::mutex> hold(t.lock);
      t.work.wait(hold, [&] { return t.quit || !t.runs.empty(); });
      if (t.quit) return;
      run = t.runs.front();
      t.runs.pop_front();
    }
    try {
      search_run(worker, *run.first, run.second);
    } catch (...) {
      std::lock_guard<std::mutex> hold(t.lock);
      if (!t.failure) t.failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> hold(t.lock);
      --run.first->runs_left;
    }
    t.done.notify_all();
  }
}

}  // namespace

bool text_threads_start(TextThreads& t, int count, const TextPattern& pattern, const SkipRules& rules,
                        const std::string& manual_path, int fd) {
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_unique<TextWorker>();
    text_search_begin(worker->search, pattern, rules, manual_path, worker->keeper);
    text_search_share(worker->search, fd);
    t.workers.push_back(std::move(worker));
  }
  try {
    for (size_t i = 0; i < t.workers.size(); ++i) t.threads.emplace_back(work, std::ref(t), i);
  } catch (const std::system_error&) {
    text_threads_end(t);
    t.workers.clear();
    return false;
  }
  return true;
}

void text_threads_search(TextThreads& t, TextSegment& segment) {
  // Runs of about equal text: an entry's line count stands for its bytes.
  const size_t runs = std::min(t.workers.size() * kRunsPerThread, segment.entries.size());
  int64_t total = 0;
  for (const SegmentEntry& e : segment.entries) total += e.line_count;
  segment.run_ends.clear();
  int64_t sum = 0;
  for (size_t i = 0; i < segment.entries.size() && segment.run_ends.size() + 1 < runs; ++i) {
    sum += segment.entries[i].line_count;
    // The run ends after this entry once it holds its share of the text, leaving at least one
    // entry for each run after it.
    const int64_t share = total / static_cast<int64_t>(runs) * static_cast<int64_t>(segment.run_ends.size() + 1);
    if (sum >= share || segment.entries.size() - i - 1 == runs - segment.run_ends.size() - 1)
      segment.run_ends.push_back(i + 1);
  }
  if (runs > 0) segment.run_ends.push_back(segment.entries.size());
  segment.problems.assign(segment.run_ends.size(), Problem{});
  {
    std::lock_guard<std::mutex> hold(t.lock);
    segment.runs_left = segment.run_ends.size();
    for (size_t r = 0; r < segment.run_ends.size(); ++r) t.runs.emplace_back(&segment, r);
  }
  t.work.notify_all();
}

void text_threads_wait(TextThreads& t, TextSegment& segment) {
  std::unique_lock<std::mutex> hold(t.lock);
  t.done.wait(hold, [&] { return segment.runs_left == 0; });
  if (t.failure) {
    std::exception_ptr failure = t.failure;
    t.failure = nullptr;
    std::rethrow_exception(failure);
  }
}

void text_threads_end(TextThreads& t) {
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.quit = true;
    t.runs.clear();
  }
  t.work.notify_all();
  for (std::thread& thread : t.threads) thread.join();
  t.threads.clear();
  for (auto& worker : t.workers) text_search_end(worker->search);
}

TextThreads::~TextThreads() {
  if (!threads.empty()) text_threads_end(*this);
}

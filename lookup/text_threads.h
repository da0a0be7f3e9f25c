// Text mode over a large manual on several threads. The entries of an index list are gathered in
// segments; the entries of a segment are split into runs of about equal text, which the threads
// take in turn, a few segments in flight at once, and every thread reads the manual through the
// one descriptor that the caller opened.
// What text_search_entry finds for an entry depends on the manual's bytes and the entry's
// offset and count alone, never on the entries searched before it, so every split gives the
// results of one thread; the caller hands them on in index order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lookup/context.h"
#include "lookup/text_search.h"

/// Threads at most.
inline constexpr int kTextThreadsMax = 4;
/// Manual sizes from which text mode searches on two and on four threads. Below them the
/// threads' start and the segments' hand-over cost more than they save.
inline constexpr int64_t kTextTwoThreadsFrom = 32 * 1024 * 1024;
inline constexpr int64_t kTextFourThreadsFrom = 64 * 1024 * 1024;

/// The threads for a manual of |size| bytes, with |processors| processors to run on (one means
/// one thread).
int text_threads_for(int64_t size, int processors);

/// One entry of a segment.
struct SegmentEntry {
  int64_t offset = 0;      // the entry's offset and line count, as its index line gives them
  int32_t line_count = 0;
  uint32_t piece_at = 0;   // its index line piece: pieces[piece_at, piece_at + piece_size)
  uint32_t piece_size = 0;
  EntryText found = EntryText::kLacks;  // what the search found
};

/// Entries taken from an index list, in its order, and what the search found for them.
struct TextSegment {
  std::vector<SegmentEntry> entries;
  std::string pieces;             // the index line pieces of the entries, one after another
  std::vector<size_t> run_ends;   // run r holds the entries from run_ends[r - 1] (0 for the
                                  // first) up to run_ends[r]
  std::vector<Problem> problems;  // problems[r]: what run r met at its entry found unreadable,
                                  // where it stopped (entries after it are not searched)
  size_t runs_left = 0;           // runs not yet searched (guarded by the threads' lock)
};

/// Entries and bytes of pieces that a segment holds at most: a few milliseconds of work for the
/// threads, and a bound on what waits to be handed on. The first segment is smaller, so that the
/// threads start soon after the list.
inline constexpr size_t kSegmentEntries = 16 * 1024;
inline constexpr size_t kFirstSegmentEntries = 2 * 1024;
inline constexpr size_t kSegmentBytes = 1024 * 1024;
/// Runs of a segment for each thread: a thread that is held up (by a busy host) leaves its
/// later runs to the others.
inline constexpr size_t kRunsPerThread = 4;

/// Adds the entry of the index line |piece| at |offset| with |line_count| pieces to |segment|.
/// Returns whether the segment is full now, at |max_entries| entries or kSegmentBytes.
bool segment_add(TextSegment& segment, std::string_view piece, int64_t offset, int32_t line_count,
                 size_t max_entries = kSegmentEntries);

/// The index line piece of |entry| in |segment|.
std::string_view segment_piece(const TextSegment& segment, const SegmentEntry& entry);

/// Empties |segment| for the next entries.
void segment_clear(TextSegment& segment);

/// What one thread searches with.
struct TextWorker {
  TextSearch search;       // reads the manual through the shared descriptor
  struct Keeper final : LookupReceiver {
    Problem kept{};
    void problem(const Problem& p) override { kept = p; }
  } keeper;                // takes the problem of an entry that cannot be read
};

/// The threads of a text search and the runs they have yet to search.
struct TextThreads {
  std::vector<std::unique_ptr<TextWorker>> workers;
  std::vector<std::thread> threads;
  std::mutex lock;                  // guards what follows and the segments' runs_left
  std::condition_variable work;     // a segment is handed over, or the threads are to end
  std::condition_variable done;     // a thread has searched a run
  std::deque<std::pair<TextSegment*, size_t>> runs;  // the runs to search, oldest segment first
  bool quit = false;                // the threads end
  std::exception_ptr failure;       // what a thread threw, thrown again by text_threads_wait

  ~TextThreads();
};

/// Starts |count| threads (2 or more) that search the manual open as |fd| (named |manual_path| in
/// problems) for |pattern| with |rules|, which must outlive them. Returns false, with none
/// started, when the host gives no thread: the caller then searches alone.
bool text_threads_start(TextThreads& threads, int count, const TextPattern& pattern, const SkipRules& rules,
                        const std::string& manual_path, int fd);

/// Splits |segment| into runs and hands them to the threads, which search them while the caller
/// goes on; the caller leaves the segment alone until text_threads_wait for it.
void text_threads_search(TextThreads& threads, TextSegment& segment);

/// Waits until every run of |segment| is searched; throws again what a thread threw.
void text_threads_wait(TextThreads& threads, TextSegment& segment);

/// Ends the threads, once the runs they are searching are searched; runs not yet begun are
/// dropped.
void text_threads_end(TextThreads& threads);

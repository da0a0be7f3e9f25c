// One sequential pass over the vendor manual that writes each entry's index line as soon as the
// entry ends; the scan keeps a few reused buffers and counters, nothing that grows with the manual.
// On a large manual, threads take chunks of it in turn: each scans its chunk from its first line
// start as if no entry were open there, owns the entries that begin in it (reading past its end
// to finish the last one), and formats their index lines into a buffer of the chunk; the chunks
// are written in file order, each checked against where the scan before it stopped.
#include "builder/build.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "builder/line_skip.h"
#include "common/index_line.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The entries' side of a build: what takes the entries apart and writes their index lines and
// dots, to the index and progress streams or, for a chunk scanned on a thread, into the chunk.
struct EntryWriter {
  TextWriter* index = nullptr;     // receives the index lines
  TextWriter* progress = nullptr;  // receives one dot per entry
  std::string* lines = nullptr;    // or the chunk's buffer of index lines, as they are stored
  bool crlf = false;               // the chunk's lines end in CR LF
  int64_t dots_pending = 0;        // entries named since the progress stream was last flushed
                                   // (of a chunk: all its entries named)
  std::string names{};    // the names field of the entry at hand, ending in a blank
  std::string_view description{};  // its description: the end of its name text, which stays
                                   // unchanged until the entry's index line is written
};

// Writes a dot for each entry named since the last time and flushes the progress stream, so
// that the dots appear in groups of kDotsPerFlush while the scan goes on.
void put_dots(EntryWriter& w) {
  static constexpr std::string_view kDots = "................................................................";
  for (size_t left = static_cast<size_t>(w.dots_pending); left > 0;) {
    size_t n = left < kDots.size() ? left : kDots.size();
    writer_put(*w.progress, kDots.substr(0, n));
    left -= n;
  }
  writer_flush(*w.progress);
  w.dots_pending = 0;
}

// Whether the last character of |names| is a blank, the text read character by character from
// its start so that the trail byte of a double-byte character is never taken for a blank. A ' '
// or a tab can never be a trail byte, so each is a character of its own wherever it stands and
// the walk can begin just after the last of them.
bool ends_in_blank(std::string_view names) {
  if (names.empty()) return false;
  const char last = names.back();
  if (last == ' ' || last == '\t') return true;
  if (last != '\x40' || names.size() < 2 || names[names.size() - 2] != '\x81') return false;
  size_t pos = names.find_last_of(" \t");
  pos = pos == std::string_view::npos ? 0 : pos + 1;
  size_t char_start = pos;
  while (pos < names.size()) {
    char_start = pos;
    pos += sjis_char_length(names, pos);
  }
  return names.size() - char_start == 2;  // the last character is the ideographic space
}

// parse_name_line with the description left where it is in |name_text|. The last comma is
// searched for from the end, so that the search for each comma before it stops there and no
// search runs over the rest of the text in vain.
bool split_name_text(std::string_view name_text, std::string& names, std::string_view& description) {
  size_t pos = skip_blanks(name_text);
  const char* const text = name_text.data();
  const char* last_comma = pos < name_text.size() ? find_last_byte(text + pos, ',', name_text.size() - pos) : nullptr;
  names.clear();
  if (last_comma != nullptr) {
    const auto end = static_cast<size_t>(last_comma - text);
    for (;;) {
      const auto comma = static_cast<size_t>(static_cast<const char*>(memchr(text + pos, ',', end + 1 - pos)) - text);
      names.append(text + pos, comma - pos);
      names.push_back(' ');
      pos = skip_blanks(name_text, comma + 1);  // stops before the next comma, if any
      if (comma == end) break;
    }
  }
  const void* dash = pos < name_text.size() ? memchr(text + pos, '-', name_text.size() - pos) : nullptr;
  if (dash == nullptr) return false;
  const auto at = static_cast<size_t>(static_cast<const char*>(dash) - text);
  names.append(text + pos, at - pos);
  if (!ends_in_blank(names)) names.push_back(' ');
  description = name_text.substr(skip_blanks(name_text, at + 1));
  return true;
}


// Takes an entry's collected name text apart and counts its dot. Returns false when the name
// text has no '-' after its last comma.
bool name_entry(EntryWriter& w, std::string_view name_text) {
  if (!split_name_text(name_text, w.names, w.description)) return false;
  if (++w.dots_pending == kDotsPerFlush && w.lines == nullptr) put_dots(w);
  return true;
}

// Writes the index line of the entry named last, at |offset| with |line_count| pieces. Returns
// false when the line would be too long to be read back as one piece.
bool write_index_line(EntryWriter& w, int64_t offset, int32_t line_count) {
  if (w.lines != nullptr) {
    char line[kPieceMax + 1];
    const size_t size = put_index_line(line, kIndexLineMax, offset, line_count, w.names, w.description);
    if (size == 0) return false;
    w.lines->append(line, size);
    w.lines->append(w.crlf ? "\r\n" : "\n");
    return true;
  }
  // Formatted in the index writer's buffer: the line and its line end fit in a piece.
  char* line = writer_line_room(*w.index, kPieceMax + 1);
  const size_t size = put_index_line(line, kIndexLineMax, offset, line_count, w.names, w.description);
  if (size == 0) return false;
  writer_end_line(*w.index, size);
  return true;
}

// Where the scan stands in the manual's entries.
enum class State {
  kNoEntry,      // between entries: pieces are passed over uncounted
  kNamePending,  // an entry began; its name text begins with the next piece
  kCollecting,   // the name text runs up to a "【書式】" or "【解説】" piece
  kNamed,        // the name text is complete; pieces are counted up to the entry's end
};

// The scan state of one build_index call, or of one chunk.
struct Scan {
  EntryWriter& entries;   // writes the entries
  VectorWidth width;      // the variant of the line skipping
  State state = State::kNoEntry;
  int64_t entry_offset = 0;   // position of the open entry's "【名前】" line
  int32_t line_count = 0;     // pieces of the open entry so far
  std::string name_text{};    // the open entry's name text
  // A chunk's scan stops at the first piece from |stop_from| on where no entry is open or one
  // begins: the next chunk's scan owns what follows.
  int64_t stop_from = std::numeric_limits<int64_t>::max();
  int64_t first_entry = -1;     // where the first entry begun by the scan begins
  bool stopped = false;         // the scan stopped there ...
  bool stopped_at_name = false;  // ... before a "【名前】" piece that begins an entry (else with no
  int64_t stop_at = 0;           // entry open), at this position: the first piece not scanned
};

// The piece without its one line end, if it has one.
std::string_view without_newline(std::string_view piece) {
  if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
  return piece;
}

// Counts one more piece of the open entry. Returns false when the count would not fit.
bool count_piece(Scan& s) {
  if (s.line_count == std::numeric_limits<int32_t>::max()) return false;
  ++s.line_count;
  return true;
}

void begin_entry(Scan& s, int64_t offset) {
  if (s.first_entry < 0) s.first_entry = offset;
  s.entry_offset = offset;
  s.line_count = 1;
  s.state = State::kNamePending;
}

// The open entry's name text is complete: it is taken apart and the entry's dot counted. Returns
// false on a data error.
bool finish_name_text(Scan& s) {
  if (!name_entry(s.entries, s.name_text)) return false;
  s.state = State::kNamed;
  return true;
}

// Writes the index line of the open entry, which is then closed. An entry whose name text was
// never collected has no names to be found by and gets no line. Returns false on a data error
// of the entry (see write_index_line).
bool end_entry(Scan& s) {
  bool ok = s.state != State::kNamed || write_index_line(s.entries, s.entry_offset, s.line_count);
  s.line_count = 0;
  s.state = State::kNoEntry;
  return ok;
}

// Stops the scan before the piece at |offset|. Returns false, which ends the scan as a data
// error would; |stopped| tells them apart.
bool stop_scan(Scan& s, int64_t offset, bool at_name) {
  s.stopped = true;
  s.stopped_at_name = at_name;
  s.stop_at = offset;
  return false;
}

// Appends a piece of name text from its first non-blank byte. Returns false when the name text
// would grow too long.
bool append_name_text(Scan& s, std::string_view piece) {
  piece.remove_prefix(skip_blanks(piece));
  if (s.name_text.size() + piece.size() > kNameTextMax) return false;
  s.name_text.append(piece);
  return true;
}


// Handles the text of one piece of the manual, without its line end, read at |offset|.
// Returns false on a data error, or where a chunk's scan stops.
bool handle_text(Scan& s, int64_t offset, std::string_view piece) {
  if (offset >= s.stop_from && s.state != State::kCollecting) {
    if (s.state == State::kNoEntry) return stop_scan(s, offset, false);
    if (piece == kNameHeading) return end_entry(s) && stop_scan(s, offset, true);
  }
  switch (s.state) {
    case State::kNoEntry:
      if (piece == kNameHeading) begin_entry(s, offset);
      return true;
    case State::kNamePending:
    case State::kNamed:
      if (piece == kNameHeading) {
        bool ok = end_entry(s);
        begin_entry(s, offset);
        return ok;
      }
      if (piece == kChapterHeading) return end_entry(s);
      if (!count_piece(s)) return false;
      if (s.state == State::kNamed) return true;
      // The first piece after "【名前】" begins the name text, whatever it holds.
      s.name_text.clear();
      s.state = State::kCollecting;
      return append_name_text(s, piece);
    case State::kCollecting:
      // Only these two headings end a name text; any other piece is more of it.
      if (!count_piece(s)) return false;
      if (piece == kSynopsisHeading || piece == kExplanationHeading) return finish_name_text(s);
      return append_name_text(s, piece);
  }
  return true;
}

// Handles one piece of the manual (its line end included, if it has one) read at |offset|.
// Returns false on a data error, or where a chunk's scan stops.
bool handle_piece(Scan& s, int64_t offset, std::string_view piece) {
  return handle_text(s, offset, without_newline(piece));
}

// Handles one stored line, its LF included, read at |offset|: as one piece, or as several when
// it is longer than a piece, each as the reader would deliver it (CR LF as one '\n') and then
// without that line end.
bool handle_line(Scan& s, int64_t offset, const char* line, size_t size) {
  const size_t text = size - (size >= 2 && line[size - 2] == '\r' ? 2 : 1);  // before the line end
  for (size_t at = 0; at <= text; at += kPieceMax) {
    const size_t end = at + kPieceMax < text ? at + kPieceMax : text;  // the last piece has the line end
    if (!handle_text(s, offset + static_cast<int64_t>(at), std::string_view(line + at, end - at))) return false;
  }
  return true;
}

// Whether a stored line of |size| bytes (LF included) may be a heading the scan has to look at
// between name texts: "【名前】" or the chapter heading line, with LF or CR LF.
bool may_be_heading(size_t size) {
  return size == kNameHeading.size() + 1 || size == kNameHeading.size() + 2 ||
         size == kChapterHeading.size() + 1 || size == kChapterHeading.size() + 2;
}

// Passes over the lines from |start| (which follows an LF) of p[0, size) that only count, and
// returns the start of the first line that needs a look of its own. Nothing is counted when no
// entry is open; an open entry takes pieces until its count would overflow (the caller's
// count of the next line then reports it).
size_t skip_quiet_lines(Scan& s, const char* p, size_t start, size_t size) {
  const int64_t limit = s.state == State::kNamed ? std::numeric_limits<int32_t>::max() - s.line_count
                                                 : std::numeric_limits<int64_t>::max();
  SkippedLines skipped = skip_quiet_lines(p, start, size, limit, s.width);
  if (s.state == State::kNamed) s.line_count += static_cast<int32_t>(skipped.count);
  return skipped.next;
}

// Where handle_lines found the text to end: at a 0x1A, in the line that begins at |line|.
struct EndMark {
  size_t line = 0;
  size_t mark = 0;
  bool found = false;
};

// Handles whole stored lines that begin at |offset|, not yet searched for a 0x1A: the text ends
// at the first one (|end_mark| then says where), and no line from the one that holds it on is
// handled. Returns false on a data error, or where a chunk's scan stops.
bool handle_lines(Scan& s, int64_t offset, RawLines lines, EndMark& end_mark) {
  char* const p = lines.data;
  const size_t size = lines.size;
  // The bytes before |start| hold no 0x1A: each line's search for its end looks for one too, and
  // the line skipping searches the lines it passes over.
  size_t start = 0;
  while (start < size) {
    // A chunk's scan with no entry open stops at its end at the latest at a line start.
    if (s.state == State::kNoEntry && offset + static_cast<int64_t>(start) >= s.stop_from)
      return stop_scan(s, offset + static_cast<int64_t>(start), false);
    // The last byte is an LF: the search stops at or before it.
    size_t end = start + find_line_end_or_mark(p + start, size - start);
    if (p[end] != '\n') {
      end_mark = {start, end, true};
      break;
    }
    size_t line_size = end + 1 - start;
    bool quiet = (s.state == State::kNoEntry || s.state == State::kNamed) && line_size <= kPieceMax &&
                 !may_be_heading(line_size);
    if (quiet ? !(s.state == State::kNoEntry || count_piece(s))
              : !handle_line(s, offset + static_cast<int64_t>(start), p + start, line_size))
      return false;
    start = end + 1;
    if (start < size && (s.state == State::kNoEntry || s.state == State::kNamed))
      start = skip_quiet_lines(s, p, start, size);
  }
  return true;
}

}  // namespace
void write_header(TextWriter& index, std::string_view title, std::string_view skip_text) {
  writer_put(index, title);
  writer_put(index, "\n");
  writer_put(index, kSkipDataMarker);
  writer_put(index, "\n");
  writer_put(index, kBlankOnlyMarker);
  writer_put(index, "\n");
  writer_put(index, kPageNumberMarker);
  writer_put(index, "\n");
  writer_put(index, skip_text);
  writer_put(index, "\n");
}


namespace {

// The scan from where the reader stands: every entry handed on to be written, up to the end of
// the manual or, for a chunk, up to where its scan stops (kOk, with Scan::stopped set).
BuildStatus scan_manual(Scan& s, TextReader& manual) {
  for (;;) {
    int64_t offset = reader_tell(manual);
    RawLines lines = reader_unsearched_lines(manual);
    if (lines.size > 0) {
      EndMark end_mark;
      if (!handle_lines(s, offset, lines, end_mark)) return s.stopped ? BuildStatus::kOk : BuildStatus::kDataError;
      // The rest of the line of the 0x1A, up to it, comes piece by piece below.
      if (end_mark.found) reader_end_at(manual, lines.data + end_mark.line, lines.data + end_mark.mark);
      continue;
    }
    // A line longer than the reader's block, or the last one without a line end: piece by
    // piece up to its end.
    std::string_view piece;
    do {
      offset = reader_tell(manual);
      piece = reader_next(manual, kPieceMax);
      if (!piece.empty() && !handle_piece(s, offset, piece))
        return s.stopped ? BuildStatus::kOk : BuildStatus::kDataError;
    } while (!piece.empty() && piece.back() != '\n');
    if (piece.empty()) break;
  }
  if (s.state == State::kCollecting) return BuildStatus::kDataError;  // ends inside a name text
  if (s.state != State::kNoEntry && !end_entry(s)) return BuildStatus::kDataError;
  return BuildStatus::kOk;
}

constexpr int64_t kNoPosition = std::numeric_limits<int64_t>::max();

// A chunk of the manual and what its scan found.
struct Chunk {
  int64_t start = 0;          // its first line start, where its scan begins
  int64_t next_start = 0;     // the next chunk's, where this scan stops (kNoPosition: none)
  std::string lines;          // the index lines of the entries it owns, as they are stored
  int64_t dots = 0;           // its entries named
  int64_t first_entry = -1;   // where the first entry its scan began begins (-1: none)
  bool stopped = false;       // the scan stopped at stop_at, before a "【名前】" piece that begins an
  bool stopped_at_name = false;  // entry (stopped_at_name) or with no entry open; else it ended
  int64_t stop_at = 0;           // the build with |status|
  BuildStatus status = BuildStatus::kOk;
  bool ready = false;         // scanned, not yet written
};

// The first line start at or after |at| in the file open as |fd|: the byte after the first LF
// from at - 1 on. kNoPosition when the file ends first, or cannot be read (the scan before
// then reads on to the end and meets the failure itself).
int64_t line_start_at(int fd, int64_t at) {
  if (at == 0) return 0;
  char buf[4 * 1024];
  for (int64_t pos = at - 1;;) {
    const long n = host_read_at(fd, buf, sizeof buf, pos);
    if (n <= 0) return kNoPosition;
    if (const void* lf = memchr(buf, '\n', static_cast<size_t>(n)))
      return pos + (static_cast<const char*>(lf) - buf) + 1;
    pos += n;
  }
}

// Scans the manual from |start| (a line start, or a piece start after which the scan of one
// thread has no entry open) into |c|, stopping at |stop_from| as Scan says.
void scan_chunk(Chunk& c, TextReader& reader, VectorWidth width, bool crlf, int64_t start, int64_t stop_from) {
  c.lines.clear();
  c.start = start;
  c.next_start = stop_from;
  EntryWriter entries;
  entries.lines = &c.lines;
  entries.crlf = crlf;
  Scan s{entries, width};
  s.stop_from = stop_from;
  BuildStatus status = BuildStatus::kOk;
  if (start != kNoPosition) {
    reader_seek(reader, start);
    status = scan_manual(s, reader);
  }
  c.dots = entries.dots_pending;
  c.first_entry = s.first_entry;
  c.stopped = s.stopped;
  c.stopped_at_name = s.stopped_at_name;
  c.stop_at = s.stop_at;
  // A failed read past where the scan stopped is the next scan's to meet.
  c.status = !s.stopped && reader_failed(reader) ? BuildStatus::kReadError : status;
}

// The threads of a build over chunks, and the chunks they have scanned and not yet written.
struct ChunkThreads {
  int fd = -1;                 // the manual, read by every thread at its own positions
  VectorWidth width{};
  bool crlf = false;           // the index stores its line ends as CR LF
  int64_t chunk_bytes = 0;     // the size of a chunk
  int64_t chunks = 0;          // chunks in the manual
  std::vector<Chunk> slots;    // chunk k in slots[k % size]: a few in flight at most
  std::mutex lock;             // guards what follows
  std::condition_variable changed;  // a chunk was scanned, or written and its slot freed
  int64_t next = 0;            // the next chunk to be taken
  int64_t written = 0;         // chunks written (or passed over)
  bool cancel = false;         // the threads take no more chunks
  std::exception_ptr failure;  // what a thread threw
  std::vector<std::thread> threads;

  ~ChunkThreads() { stop(); }
  void stop() {
    {
      std::lock_guard<std::mutex> hold(lock);
      cancel = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
};

// A thread's work: the next chunk, as long as its slot is free, until none is left.
void scan_chunks(ChunkThreads& t) {
  TextReader reader;
  reader_attach(reader, t.fd);
  for (;;) {
    int64_t k;
    {
      std::unique_lock<std::mutex> hold(t.lock);
      t.changed.wait(hold, [&] {
        return t.cancel || t.next >= t.chunks || t.next < t.written + static_cast<int64_t>(t.slots.size());
      });
      if (t.cancel || t.next >= t.chunks) break;
      k = t.next++;
    }
    Chunk& c = t.slots[static_cast<size_t>(k % static_cast<int64_t>(t.slots.size()))];
    try {
      const int64_t start = line_start_at(t.fd, k * t.chunk_bytes);
      const int64_t stop = k + 1 < t.chunks ? line_start_at(t.fd, (k + 1) * t.chunk_bytes) : kNoPosition;
      scan_chunk(c, reader, t.width, t.crlf, start, stop);
    } catch (...) {
      std::lock_guard<std::mutex> hold(t.lock);
      if (!t.failure) t.failure = std::current_exception();
      t.cancel = true;
    }
    {
      std::lock_guard<std::mutex> hold(t.lock);
      c.ready = true;
    }
    t.changed.notify_all();
  }
  reader_close(reader);
}

// The build over chunks, |threads| of them at once, written in file order. A chunk's scan began
// with no entry open at its start; where the scan before it stopped tells whether that holds:
// before a "【名前】" piece that begins an entry, the chunk's first entry must begin there; with
// no entry open, the chunk must have begun none before. Otherwise (a name text that runs over
// the chunk's start and holds a "【名前】" line, say) the chunk is scanned again from there, on
// this thread. Returns false, with nothing written, when the host gives no thread.
bool build_on_threads(TextReader& manual, EntryWriter& entries, VectorWidth width, int threads,
                      int64_t chunk_bytes, int64_t chunks, BuildStatus& status) {
  ChunkThreads t;
  t.fd = manual.fd;
  t.width = width;
  t.crlf = entries.index->crlf;
  t.chunk_bytes = chunk_bytes;
  t.chunks = chunks;
  t.slots.resize(static_cast<size_t>(threads) + 2);
  try {
    for (int i = 0; i < threads; ++i) t.threads.emplace_back(scan_chunks, std::ref(t));
  } catch (const std::system_error&) {
    t.stop();
    return false;
  }
  int64_t sync_at = 0;       // where the scan of the chunks written so far stopped
  bool sync_at_name = false;  // before a "【名前】" piece that begins an entry
  status = BuildStatus::kOk;
  for (int64_t k = 0; k < chunks; ++k) {
    Chunk& c = t.slots[static_cast<size_t>(k % static_cast<int64_t>(t.slots.size()))];
    {
      std::unique_lock<std::mutex> hold(t.lock);
      t.changed.wait(hold, [&] { return c.ready || t.failure; });
      if (t.failure) {
        hold.unlock();
        t.stop();
        std::rethrow_exception(t.failure);
      }
    }
    bool ended = false;
    // A scan before it that went past all of the chunk has written what it owns.
    if (sync_at < c.next_start) {
      const bool fits = c.start <= sync_at && (c.first_entry < 0 || c.first_entry >= sync_at) &&
                        (!sync_at_name || c.first_entry == sync_at);
      if (!fits) scan_chunk(c, manual, width, t.crlf, sync_at, c.next_start);
      writer_put_stored(*entries.index, c.lines);
      entries.dots_pending += c.dots;
      if (entries.dots_pending >= kDotsPerFlush) put_dots(entries);
      if (c.stopped) {
        sync_at = c.stop_at;
        sync_at_name = c.stopped_at_name;
      } else {
        status = c.status;
        ended = true;
      }
    }
    {
      std::lock_guard<std::mutex> hold(t.lock);
      c.ready = false;
      t.written = k + 1;
    }
    t.changed.notify_all();
    if (ended) break;
  }
  t.stop();
  return true;
}

}  // namespace

int threads_for(const TextReader& manual) {
  const std::optional<int64_t> size = host_file_size(manual.fd);
  const int wanted = !size ? 1 : *size >= kFourThreadsFrom ? 4 : *size >= kTwoThreadsFrom ? 2 : 1;
  return std::max(1, std::min(wanted, host_processor_count()));
}

BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress, VectorWidth width, int threads,
                        int64_t chunk_bytes) {
  EntryWriter entries;
  entries.index = &index;
  entries.progress = &progress;
  entries.names.reserve(kNameTextMax + 2);

  writer_put(index, kIndexListMarker);
  writer_put(index, "\n");
  BuildStatus status = BuildStatus::kOk;
  const std::optional<int64_t> size = host_file_size(manual.fd);
  const int64_t chunks = size && chunk_bytes > 0 ? (*size + chunk_bytes - 1) / chunk_bytes : 1;
  if (threads < 2 || chunks < 2 ||
      !build_on_threads(manual, entries, width, static_cast<int>(std::min<int64_t>(threads, chunks)), chunk_bytes,
                        chunks, status)) {
    Scan s{entries, width};
    s.name_text.reserve(kNameTextMax + 1);
    status = scan_manual(s, manual);
  }
  if (entries.dots_pending > 0) put_dots(entries);
  return status;
}

bool parse_name_line(std::string_view name_text, std::string& names, std::string& description) {
  std::string_view rest;
  if (!split_name_text(name_text, names, rest)) return false;
  description.assign(rest);
  return true;
}

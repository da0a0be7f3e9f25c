// One sequential pass over the vendor manual that writes each entry's index line as soon as the
// entry ends; the scan keeps a few reused buffers and counters, nothing that grows with the manual.
// On a large manual the entries' work (taking each name text apart, formatting and writing its
// index line, its dot) runs on a second thread, fed through a bounded hand-over, while the scan
// goes on.
#include "builder/build.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "builder/handover.h"
#include "builder/line_skip.h"
#include "common/index_line.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The entries' side of a build: what takes the entries apart and writes their index lines and
// dots, on the scan's thread or on the second one.
struct EntryWriter {
  TextWriter& index;      // receives the index lines
  TextWriter& progress;   // receives one dot per entry
  int dots_pending = 0;   // entries named since the progress stream was last flushed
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
    writer_put(w.progress, kDots.substr(0, n));
    left -= n;
  }
  writer_flush(w.progress);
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

// What the scan hands over to the second thread for an entry, before its name text's bytes.
struct HandedEntry {
  int64_t offset;      // position of the entry's "【名前】" line
  int32_t line_count;  // its pieces
  uint16_t text_size;  // the bytes of its name text (at most kNameTextMax)
  bool ended : 1;      // the entry ended; else the scan met a data error after its name text
  // Whether the manual's reader had failed when the scan reached the end of the name text, and
  // when it reached the end of the entry: where a scan on one thread that stops at a fault of
  // the name text, or of the index line, stands.
  bool read_failed_by_name : 1;
  bool read_failed_by_end : 1;
};

// Takes an entry's collected name text apart and counts its dot. Returns false when the name
// text has no '-' after its last comma.
bool name_entry(EntryWriter& w, std::string_view name_text) {
  if (!split_name_text(name_text, w.names, w.description)) return false;
  if (++w.dots_pending == kDotsPerFlush) put_dots(w);
  return true;
}

// Writes the index line of the entry named last, at |offset| with |line_count| pieces. Returns
// false when the line would be too long to be read back as one piece.
bool write_index_line(EntryWriter& w, int64_t offset, int32_t line_count) {
  // Formatted in the index writer's buffer: the line and its line end fit in a piece.
  char* line = writer_line_room(w.index, kPieceMax + 1);
  const size_t size = put_index_line(line, kIndexLineMax, offset, line_count, w.names, w.description);
  if (size == 0) return false;
  writer_end_line(w.index, size);
  return true;
}

// The second thread's work for one entry handed over, |name_text| its name text: name_entry
// and, if the entry ended, write_index_line. Returns false on a data error of either, with
// |fault_before_read_failure| set when the reader had not failed where the fault stands.
bool write_handed_entry(EntryWriter& w, const HandedEntry& e, std::string_view name_text,
                        bool& fault_before_read_failure) {
  if (!name_entry(w, name_text)) {
    fault_before_read_failure = !e.read_failed_by_name;
    return false;
  }
  if (e.ended && !write_index_line(w, e.offset, e.line_count)) {
    fault_before_read_failure = !e.read_failed_by_end;
    return false;
  }
  return true;
}

// The second thread of a build, the hand-over that feeds it, and how it ended.
struct EntryThread {
  Handover handover;
  std::thread thread;
  bool ok = true;               // every entry handed over was written
  bool fault_before_read_failure = false;  // as write_handed_entry sets it, when not |ok|
  std::exception_ptr failure;   // what the thread threw, thrown again on the scan's thread

  // Left by an exception on the scan's thread: the second thread is told that nothing more
  // comes and is waited for.
  ~EntryThread() {
    if (!thread.joinable()) return;
    handover_close(handover);
    thread.join();
  }
};

// The second thread's work: every entry handed over, in order, until the first data error.
void write_handed_entries(EntryThread& t, EntryWriter& w) {
  try {
    for (std::string_view block; !(block = handover_take(t.handover)).empty(); handover_release(t.handover)) {
      for (size_t at = 0; at < block.size();) {
        HandedEntry head;
        memcpy(&head, block.data() + at, sizeof head);
        at += sizeof head;
        if (!write_handed_entry(w, head, block.substr(at, head.text_size), t.fault_before_read_failure)) {
          t.ok = false;
          handover_stop(t.handover);
          return;
        }
        at += head.text_size;
      }
    }
  } catch (...) {
    t.failure = std::current_exception();
    handover_stop(t.handover);
  }
}

// Where the scan stands in the manual's entries.
enum class State {
  kNoEntry,      // between entries: pieces are passed over uncounted
  kNamePending,  // an entry began; its name text begins with the next piece
  kCollecting,   // the name text runs up to a "【書式】" or "【解説】" piece
  kNamed,        // the name text is complete; pieces are counted up to the entry's end
};

// The scan state of one build_index call.
struct Scan {
  EntryWriter& entries;   // writes the entries when no second thread does
  const TextReader& manual;  // the manual being scanned
  VectorWidth width;      // the variant of the line skipping
  State state = State::kNoEntry;
  int64_t entry_offset = 0;   // position of the open entry's "【名前】" line
  int32_t line_count = 0;     // pieces of the open entry so far
  std::string name_text{};    // the open entry's name text
  // On two threads: whether the reader had failed at the end of the open entry's name text, and
  // whether an entry's data error ended the build at a place where the reader had not failed
  // (write_handed_entry), so that nothing the scan read after it counts, a read failure
  // included.
  bool read_failed_by_name = false;
  bool fault_before_read_failure = false;
  EntryThread* thread = nullptr;  // the second thread, when it writes the entries
  char* block = nullptr;      // the hand-over block being filled for it
  size_t block_used = 0;      // the bytes of |block| filled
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
  s.entry_offset = offset;
  s.line_count = 1;
  s.state = State::kNamePending;
}

// Appends the open entry, whose name text is complete, to the hand-over block, passing the
// block on when it is full; |ended| as in HandedEntry. Returns false once the second thread has
// stopped at a data error.
bool queue_entry(Scan& s, bool ended) {
  if (s.block == nullptr) return false;
  const size_t size = sizeof(HandedEntry) + s.name_text.size();
  if (kHandoverBlockSize - s.block_used < size) {
    handover_publish(s.thread->handover, s.block_used);
    s.block = handover_claim(s.thread->handover);
    s.block_used = 0;
    if (s.block == nullptr) return false;
  }
  const HandedEntry head{s.entry_offset, s.line_count, static_cast<uint16_t>(s.name_text.size()), ended,
                         s.read_failed_by_name, reader_failed(s.manual)};
  memcpy(s.block + s.block_used, &head, sizeof head);
  memcpy(s.block + s.block_used + sizeof head, s.name_text.data(), s.name_text.size());
  s.block_used += size;
  return true;
}

// The open entry's name text is complete: on one thread it is taken apart and the entry's dot
// counted now, on two its entry is handed over when it ends. Returns false on a data error.
bool finish_name_text(Scan& s) {
  if (s.thread == nullptr) {
    if (!name_entry(s.entries, s.name_text)) return false;
  } else {
    s.read_failed_by_name = reader_failed(s.manual);
  }
  s.state = State::kNamed;
  return true;
}

// Writes the index line of the open entry, which is then closed. An entry whose name text was
// never collected has no names to be found by and gets no line. Returns false on a data error
// of the entry (see write_index_line), or once the second thread has met one.
bool end_entry(Scan& s) {
  bool ok = s.state != State::kNamed ||
            (s.thread == nullptr ? write_index_line(s.entries, s.entry_offset, s.line_count) : queue_entry(s, true));
  s.line_count = 0;
  s.state = State::kNoEntry;
  return ok;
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
// Returns false on a data error.
bool handle_text(Scan& s, int64_t offset, std::string_view piece) {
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
// Returns false on a data error.
bool handle_piece(Scan& s, int64_t offset, std::string_view piece) {
  return handle_text(s, offset, without_newline(piece));
}

// Handles one stored line, its LF included, read at |offset|: as one piece, or as several when
// it is longer than a piece, each as the reader would deliver it (CR LF as one '\n') and then
// without that line end. The bytes are not changed: they may be mapped read-only.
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
// handled. Returns false on a data error.
bool handle_lines(Scan& s, int64_t offset, RawLines lines, EndMark& end_mark) {
  char* const p = lines.data;
  const size_t size = lines.size;
  // The bytes before |start| hold no 0x1A: each line's search for its end looks for one too, and
  // the line skipping searches the lines it passes over.
  size_t start = 0;
  while (start < size) {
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

// Starts the second thread, which writes the entries. The scan goes on alone when the host gives
// it no thread.
void start_second_thread(Scan& s, std::optional<EntryThread>& thread) {
  thread.emplace();
  handover_open(thread->handover);
  try {
    thread->thread = std::thread(write_handed_entries, std::ref(*thread), std::ref(s.entries));
  } catch (const std::system_error&) {
    thread.reset();
    return;
  }
  s.thread = &*thread;
  s.block = handover_claim(thread->handover);  // the first block is free
  s.block_used = 0;
}

// Hands the rest over to the second thread and waits until it has written it. Returns the
// build's status: the second thread's data error, which lies before anything the scan met after
// handing its entry over, or else |scan|, the scan's own.
BuildStatus end_second_thread(Scan& s, BuildStatus scan) {
  EntryThread& t = *s.thread;
  if (s.block != nullptr && s.block_used > 0) handover_publish(t.handover, s.block_used);
  handover_close(t.handover);
  t.thread.join();
  s.thread = nullptr;
  if (t.failure) std::rethrow_exception(t.failure);
  if (t.ok) return scan;
  s.fault_before_read_failure = t.fault_before_read_failure;
  return BuildStatus::kDataError;
}

// The scan of build_index: every entry handed on to be written.
BuildStatus scan_manual(Scan& s, TextReader& manual) {
  for (;;) {
    int64_t offset = reader_tell(manual);
    RawLines lines = reader_unsearched_lines(manual);
    if (lines.size > 0) {
      EndMark end_mark;
      if (!handle_lines(s, offset, lines, end_mark)) return BuildStatus::kDataError;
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
      if (!piece.empty() && !handle_piece(s, offset, piece)) return BuildStatus::kDataError;
    } while (!piece.empty() && piece.back() != '\n');
    if (piece.empty()) break;
  }
  if (s.state == State::kCollecting) return BuildStatus::kDataError;  // ends inside a name text
  if (s.state != State::kNoEntry && !end_entry(s)) return BuildStatus::kDataError;
  return BuildStatus::kOk;
}

}  // namespace

BuildThreads threads_for(const TextReader& manual) {
  const std::optional<int64_t> size = host_file_size(manual.fd);
  return size && *size >= kTwoThreadsFrom && host_processor_count() > 1 ? BuildThreads::kTwo : BuildThreads::kOne;
}

BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress,
                        VectorWidth width, BuildThreads threads) {
  EntryWriter entries{index, progress};
  entries.names.reserve(kNameTextMax + 2);
  Scan s{entries, manual, width};
  s.name_text.reserve(kNameTextMax + 1);

  writer_put(index, kIndexListMarker);
  writer_put(index, "\n");
  std::optional<EntryThread> thread;
  if (threads == BuildThreads::kTwo) start_second_thread(s, thread);
  BuildStatus status = scan_manual(s, manual);
  // On two threads an entry whose name text was complete before the scan's data error is handed
  // over all the same, for its dot (or its own data error, which comes first).
  if (status != BuildStatus::kOk && s.state == State::kNamed && s.thread != nullptr) queue_entry(s, false);
  if (s.thread != nullptr) status = end_second_thread(s, status);
  if (entries.dots_pending > 0) put_dots(entries);
  // On two threads the scan went on past an entry's data error, as far as the second thread let
  // it: a read failure it met there stands after the data error, where a scan on one thread
  // stops and never reads. A seek forgets that failure.
  if (s.fault_before_read_failure && reader_failed(manual)) reader_seek(manual, reader_tell(manual));
  return status;
}

bool parse_name_line(std::string_view name_text, std::string& names, std::string& description) {
  std::string_view rest;
  if (!split_name_text(name_text, names, rest)) return false;
  description.assign(rest);
  return true;
}

// One sequential pass over the vendor manual that writes each entry's index line as soon as the
// entry ends; the scan keeps a few reused buffers and counters, nothing that grows with the manual.
#include "builder/build.h"

#include <cstdint>
#include <limits>
#include <string>

#include "common/text.h"

namespace {

constexpr size_t kOffsetWidth = 7;  // least columns of an index line's position
constexpr size_t kCountWidth = 4;   // least columns of its line count

// The scan state of one build_index call.
struct Scan {
  TextReader& manual;     // the manual, read piece by piece
  TextWriter& index;      // receives the index lines
  TextWriter& progress;   // receives one dot per entry
  int64_t entry_offset = 0;   // position of the open entry's "【名前】" line
  int32_t line_count = 0;     // pieces of the open entry so far; 0 when no entry is open
  bool name_pending = false;  // the open entry's name text is not collected yet
  int dots_unflushed = 0;     // dots written since the progress stream was last flushed
  std::string name_text{};    // the open entry's name text
  std::string names{};        // its names field, ending in a blank
  std::string description{};  // its description
  std::string line{};         // the index line being written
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

// Appends |value| (not negative) in decimal, right-aligned in at least |width| columns.
void append_number(std::string& out, int64_t value, size_t width) {
  char digits[20];  // enough for every int64_t
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (n < width) out.append(width - n, ' ');
  while (n > 0) out.push_back(digits[--n]);
}

void begin_entry(Scan& s, int64_t offset) {
  s.entry_offset = offset;
  s.line_count = 1;
  s.name_pending = true;
}

// Writes the index line of the open entry, which is then closed. An entry whose name text was
// never collected has no names to be found by and gets no line. Returns false when the line
// would be too long to be read back as one piece.
bool end_entry(Scan& s) {
  bool ok = true;
  if (!s.name_pending) {
    make_index_line(s.line, s.entry_offset, s.line_count, s.names, s.description);
    if (s.line.size() - 1 > kIndexLineMax)
      ok = false;
    else
      writer_put(s.index, s.line);
  }
  s.line_count = 0;
  s.name_pending = false;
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

// Collects the name text that begins with |first|, the piece after the entry's "【名前】" line,
// up to a "【書式】" or "【解説】" line, and takes it apart into names and description. The
// pieces read here belong to the entry and are counted. Returns false on a data error.
bool collect_name_text(Scan& s, std::string_view first) {
  s.name_text.clear();
  if (!append_name_text(s, first)) return false;
  for (;;) {
    std::string_view piece = reader_next(s.manual, kPieceMax);
    if (piece.empty()) return false;  // the manual ends inside the name text
    if (!count_piece(s)) return false;
    piece = without_newline(piece);
    if (piece == kSynopsisHeading || piece == kExplanationHeading) break;
    if (!append_name_text(s, piece)) return false;
  }
  if (!parse_name_line(s.name_text, s.names, s.description)) return false;
  s.name_pending = false;
  writer_put(s.progress, ".");
  if (++s.dots_unflushed == kDotsPerFlush) {
    writer_flush(s.progress);
    s.dots_unflushed = 0;
  }
  return count_piece(s);  // the first piece of the name text
}

// Whether |names| ends in a blank character, the text walked character by character from its
// start so that the trail byte of a double-byte character is never taken for a blank.
bool ends_in_blank(std::string_view names) {
  size_t last = 0;
  size_t pos = 0;
  while (pos < names.size()) {
    last = pos;
    pos += sjis_char_length(names, pos);
  }
  if (pos == 0) return false;
  std::string_view c = names.substr(last);
  return c == " " || c == "\t" || c == "\x81\x40";
}

}  // namespace

void make_index_line(std::string& line, int64_t offset, int32_t line_count, std::string_view names,
                     std::string_view description) {
  line.clear();
  append_number(line, offset, kOffsetWidth);
  line.push_back(' ');
  append_number(line, line_count, kCountWidth);
  line.append(" : ");
  line.append(names);
  line.append("- ");
  line.append(description);
  line.push_back('\n');
}

void write_header(TextWriter& index) {
  writer_put(index, kManualName);
  writer_put(index, "\n");
  writer_put(index, kSkipDataMarker);
  writer_put(index, "\n");
  writer_put(index, kBlankOnlyMarker);
  writer_put(index, "\n");
  writer_put(index, kPageNumberMarker);
  writer_put(index, "\n");
  writer_put(index, kSkipText);
  writer_put(index, "\n");
}

BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress) {
  Scan s{manual, index, progress};
  s.name_text.reserve(kNameTextMax + 1);
  s.names.reserve(kNameTextMax + 2);
  s.description.reserve(kNameTextMax + 1);
  s.line.reserve(2 * kNameTextMax + 64);

  writer_put(index, kIndexListMarker);
  writer_put(index, "\n");
  for (;;) {
    int64_t line_offset = reader_tell(manual);
    std::string_view piece = reader_next(manual, kPieceMax);
    if (piece.empty()) break;
    piece = without_newline(piece);
    bool ok = true;
    if (s.line_count == 0) {
      if (piece == kNameHeading) begin_entry(s, line_offset);
    } else if (piece == kNameHeading) {
      ok = end_entry(s);
      begin_entry(s, line_offset);
    } else if (piece == kChapterHeading) {
      ok = end_entry(s);
    } else if (s.name_pending) {
      ok = collect_name_text(s, piece);
    } else {
      ok = count_piece(s);
    }
    if (!ok) return BuildStatus::kDataError;
  }
  if (s.line_count != 0 && !end_entry(s)) return BuildStatus::kDataError;
  return BuildStatus::kOk;
}

bool parse_name_line(std::string_view name_text, std::string& names, std::string& description) {
  names.clear();
  size_t pos = skip_blanks(name_text);
  for (size_t comma; (comma = name_text.find(',', pos)) != std::string_view::npos;) {
    names.append(name_text.substr(pos, comma - pos));
    names.push_back(' ');
    pos = skip_blanks(name_text, comma + 1);
  }
  size_t dash = name_text.find('-', pos);
  if (dash == std::string_view::npos) return false;
  names.append(name_text.substr(pos, dash - pos));
  if (!ends_in_blank(names)) names.push_back(' ');
  description.assign(name_text.substr(skip_blanks(name_text, dash + 1)));
  return true;
}

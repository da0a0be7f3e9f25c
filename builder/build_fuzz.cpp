// Fuzzes the index builder: parse_name_line over arbitrary name texts, and build_index over
// arbitrary manuals, whose index must read back as the lookup reads it: every line one piece
// with its numbers, each offset at a "【名前】" line and each entry's pieces within the manual.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "builder/build.h"
#include "common/fuzz_util.h"
#include "common/index_line.h"
#include "common/test_util.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "common/text_writer.h"

namespace {

// Whether the last character of |text|, walked from its first byte, is a blank.
bool ends_in_blank_char(std::string_view text) {
  // The walk starts at the first byte because a Shift-JIS trail byte can look like a lead byte. In
  // 0x88 0x81 0x40 the steps are 2 and 1, so the last character is '@', not the ideographic space
  // that the final two bytes spell. Empty text gives an empty character, which is no blank.
  size_t last = 0;
  for (size_t p = 0; p < text.size(); p += sjis_char_length(text, p)) last = p;
  std::string_view c = text.substr(last);
  return c == " " || c == "\t" || c == "\x81\x40";
}

// Works out the expected result apart from the parser. In "a-b, c - d" the last comma is at 3, so
// the search starts at 4 and finds the '-' at 7, not the one at 1.
void check_name_line(std::string_view text) {
  std::string names, description;
  bool ok = parse_name_line(text, names, description);
  size_t comma = text.rfind(',');
  size_t dash = text.find('-', comma == std::string_view::npos ? 0 : comma + 1);
  fuzz_check(ok == (dash != std::string_view::npos), "parse_name_line result");
  if (!ok) return;
  fuzz_check(names.find(',') == std::string::npos, "no comma in the names");
  fuzz_check(!names.empty() && ends_in_blank_char(names), "names end in a blank");
  fuzz_check(text.ends_with(description), "the description ends the name text");
  fuzz_check(skip_blanks(description) == 0, "the description begins after the blanks");
}

// Reads |index| back and checks it against the manual. Returns the number of index lines.
int check_index(const std::string& index_path, const std::string& manual_path) {
  static TextReader index, manual;
  fuzz_check(reader_open(index, index_path) && reader_open(manual, manual_path), "reopen");
  // build_index runs here without write_header, so the marker is the file's first line. The file
  // holds CR LF, which the reader hands over as a lone newline.
  fuzz_check(reader_next(index, kPieceMax) == "# INDEX LIST\n", "the list marker");
  int lines = 0;
  int64_t end_of_last = 0;
  for (std::string_view line; !(line = reader_next(index, kPieceMax)).empty(); ++lines) {
    fuzz_check(line.back() == '\n', "an index line is one piece");
    IndexEntry entry;
    fuzz_check(split_index_line(line, entry) && parse_index_numbers(line, entry), "an index line parses");
    // Equality is allowed: an entry of four pieces from offset 0 may end at 1050, just where the
    // next heading starts.
    fuzz_check(entry.offset >= end_of_last, "entries in manual order, apart");
    fuzz_check(entry.line_count >= 3, "heading, name text and its end");
    fuzz_check(reader_seek(manual, entry.offset), "seek");
    std::string_view first = reader_next(manual, kPieceMax);
    if (!first.empty() && first.back() == '\n') first.remove_suffix(1);
    fuzz_check(first == kNameHeading, "the offset is at a heading");
    // Starts at 1 because the heading is already read. The count is of pieces, not lines: a line
    // of 1023 bytes takes two.
    for (int32_t i = 1; i < entry.line_count; ++i) fuzz_check(!reader_next(manual, kPieceMax).empty(), "entry pieces");
    end_of_last = reader_tell(manual);
  }
  reader_close(index);
  reader_close(manual);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_name_line(bytes);

  const std::string manual_path = fuzz_write_scratch("TARVIC.MAN", bytes);
  const std::string index_path = fuzz_scratch_path("TARVIC.MDF");
  const std::string progress_path = fuzz_scratch_path("progress");
  static TextReader manual;
  static TextWriter index, progress;
  fuzz_check(reader_open(manual, manual_path), "open the manual");
  fuzz_check(open_text_writer(index, index_path) && open_text_writer(progress, progress_path), "open the outputs");
  BuildStatus status = build_index(manual, index, progress);
  // All three files are closed before the checks below open them again by path.
  reader_close(manual);
  fuzz_check(writer_close(index) && writer_close(progress), "close the outputs");

  int lines = check_index(index_path, manual_path);
  const std::string written = read_file(progress_path);
  fuzz_check(written.find_first_not_of('.') == std::string::npos, "only dots");
  int dot_count = static_cast<int>(written.size());
  // A dot is due once the name text parses, the index line only when the entry ends. An entry
  // whose line comes to 1023 bytes, one over kIndexLineMax, therefore leaves a dot without a line.
  if (status == BuildStatus::kOk)
    fuzz_check(dot_count == lines, "one dot per index line");
  else
    fuzz_check(dot_count == lines || dot_count == lines + 1, "one dot per entry");
  return 0;
}

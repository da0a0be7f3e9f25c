// The index builder's scan: the vendor manual's fixed names and heading lines, the index file
// header, the one pass over the manual that writes the index list, and taking a name text apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/simd.h"
#include "common/text_reader.h"
#include "common/text_writer.h"

/// The vendor manual, read from the current directory and named in the index file's title line.
inline constexpr std::string_view kManualName = "TARVIC.MAN";
/// The index file written beside it.
inline constexpr std::string_view kIndexName = "TARVIC.MDF";
/// The running page header of the manual, written as the index file's one skip text.
inline constexpr std::string_view kSkipText = "Tarvic Reference Manual";

/// "【名前】" in Shift-JIS: the line that begins an entry.
inline constexpr std::string_view kNameHeading = "\x81\x79\x96\xBC\x91\x4F\x81\x7A";
/// "【書式】" in Shift-JIS: a line that ends an entry's name text.
inline constexpr std::string_view kSynopsisHeading = "\x81\x79\x8F\x91\x8E\xAE\x81\x7A";
/// "【解説】" in Shift-JIS: the other line that ends an entry's name text.
inline constexpr std::string_view kExplanationHeading = "\x81\x79\x89\xF0\x90\xE0\x81\x7A";
/// The chapter heading line of the library reference (22 blanks, 第9章, two blanks,
/// ライブラリリファレンス in Shift-JIS, the 9 a single-byte digit): it ends the open entry.
inline constexpr std::string_view kChapterHeading =
    "                      "
    "\x91\xE6\x39\x8F\xCD\x20\x20\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x83\x8A\x83\x74\x83\x40"
    "\x83\x8C\x83\x93\x83\x58";

/// The longest name text, in bytes; a longer one is a data error.
inline constexpr size_t kNameTextMax = 1023;
/// The longest index line before its line end, so that the lookup reads it as one piece.
inline constexpr size_t kIndexLineMax = kPieceMax - 1;
/// Dots written to the progress stream between two flushes of it: a few writes for a manual of
/// a few thousand entries, which the scan passes in milliseconds.
inline constexpr int kDotsPerFlush = 1024;

/// How a scan of the manual ended.
enum class BuildStatus {
  kOk,         // the whole manual was read and every index line written
  kDataError,  // the manual cannot be indexed: the run ends with "Data error"
};

/// Writes the title line and the skip section of the index file.
void write_header(TextWriter& index);

/// Reads the manual from its start and writes "# INDEX LIST" and one index line per entry to
/// |index|, and one "." per entry to |progress|. Returns kDataError, after the index lines of the
/// entries that ended before it, when a name text is unfinished at the end of the manual, has
/// no '-' after its last comma or is too long, or when an entry's index line or line count
/// would not fit. |width| chooses the variant of the line skipping (one that can_run); all give
/// the same index.
BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress,
                        VectorWidth width = widest_vector_width());

/// Writes at |line|, which has room for kPieceMax bytes, the index line of an entry without its
/// line end: "%7ld %4d : %s- %s" of its offset (not negative), line count (above 0), names field
/// and description. Returns its length, or 0 (having written only its numbers) when it would be
/// longer than kIndexLineMax bytes and so could not be read back as one piece.
size_t make_index_line(char* line, int64_t offset, int32_t line_count, std::string_view names,
                       std::string_view description);

/// Takes a name text apart into the names field (every comma and the blanks after it turned
/// into one blank, ending in a blank) and the description after the first '-' behind the last
/// comma. Returns false when there is no such '-'.
bool parse_name_line(std::string_view name_text, std::string& names, std::string& description);

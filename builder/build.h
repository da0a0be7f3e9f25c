// The index builder's scan: the index file header, the one pass over the manual that writes the
// index list, and taking a name text apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/manual_format.h"
#include "common/simd.h"
#include "common/text_reader.h"
#include "common/text_writer.h"

/// The longest name text, in bytes; a longer one is a data error.
inline constexpr size_t kNameTextMax = 1023;
/// The longest index line before its line end, so that the lookup reads it as one piece.
inline constexpr size_t kIndexLineMax = kPieceMax - 1;
/// Dots written to the progress stream between two flushes of it: a few writes for a manual of
/// a few thousand entries, which the scan passes in milliseconds.
inline constexpr int kDotsPerFlush = 1024;

/// The position from which build_index hands the entries to a second thread when it is to use
/// one thread alone.
inline constexpr int64_t kOneThread = INT64_MAX;
/// The position in the manual from which build_index takes the entries apart and writes their
/// index lines on a second thread, while the scan goes on. Below it the thread would cost more
/// than it saves: XXX (measured).
inline constexpr int64_t kSecondThreadFrom = 4 * 1024 * 1024;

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
/// would not fit. |width| chooses the variant of the line skipping (one that can_run); from
/// |second_thread_from| on (a position in the manual; never with kOneThread) a second thread
/// writes the entries' index lines and dots while this one scans. Every choice gives the same
/// index, dots and status.
BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress,
                        VectorWidth width = widest_vector_width(), int64_t second_thread_from = kOneThread);

/// The |second_thread_from| for mkmdf's build: kSecondThreadFrom when the process may run on
/// more than one processor, else kOneThread (two threads on one processor only take turns).
int64_t second_thread_start();

/// Takes a name text apart into the names field (every comma and the blanks after it turned
/// into one blank, ending in a blank) and the description after the first '-' behind the last
/// comma. Returns false when there is no such '-'.
bool parse_name_line(std::string_view name_text, std::string& names, std::string& description);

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

/// The threads build_index runs on.
enum class BuildThreads {
  kOne,  // the scan writes each entry as it ends
  kTwo,  // the scan hands the entries over to a second thread, which writes them
};
/// The size of a manual from which mkmdf builds its index on two threads. Below it the second
/// thread costs more than it saves (its start, its ring of blocks and what it adds to each
/// unmapping of the manual's windows): measured on the dense bench manual, 16 MB took 12.3 ms on
/// two threads against 12.0 on one, 32 MB 18.9 against 19.1, 64 MB 28.2 against 28.6, and
/// 200 MB 72.5 against 77.3.
inline constexpr int64_t kTwoThreadsFrom = 32 * 1024 * 1024;

/// How a scan of the manual ended.
enum class BuildStatus {
  kOk,         // the whole manual was read and every index line written
  kDataError,  // the manual cannot be indexed: the run ends with "Data error"
};

/// Writes the title line (the manual's file name |title|) and the skip section of the index
/// file, whose one skip text is |skip_text|.
void write_header(TextWriter& index, std::string_view title = kManualName, std::string_view skip_text = kSkipText);

/// Reads the manual from its start and writes "# INDEX LIST" and one index line per entry to
/// |index|, and one "." per entry to |progress|. Returns kDataError, after the index lines of the
/// entries that ended before it, when a name text is unfinished at the end of the manual, has
/// no '-' after its last comma or is too long, or when an entry's index line or line count
/// would not fit. |width| chooses the variant of the line skipping (one that can_run), |threads|
/// whether a second thread takes the entries apart and writes their index lines and dots while
/// this one scans (one thread when the host gives it none). Every choice gives the same index,
/// dots and status.
BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress,
                        VectorWidth width = widest_vector_width(), BuildThreads threads = BuildThreads::kOne);

/// The threads for mkmdf's build of |manual|: two for a manual of kTwoThreadsFrom bytes or more
/// when the process may run on more than one processor (two threads on one processor only take
/// turns), else one.
BuildThreads threads_for(const TextReader& manual);

/// Takes a name text apart into the names field (every comma and the blanks after it turned
/// into one blank, ending in a blank) and the description after the first '-' behind the last
/// comma. Returns false when there is no such '-'.
bool parse_name_line(std::string_view name_text, std::string& names, std::string& description);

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

/// The size of a manual from which mkmdf builds its index on two threads, and on four. Below
/// it the threads' start and the chunks' hand-over cost more than they save.
inline constexpr int64_t kTwoThreadsFrom = 32 * 1024 * 1024;
inline constexpr int64_t kFourThreadsFrom = 64 * 1024 * 1024;
/// The bytes of the manual that a thread takes at a time: few enough that the index lines of
/// the chunks in flight stay small, many enough that each thread's start in a chunk (the line
/// start it looks for, an entry that runs over from the chunk before) is rare.
inline constexpr int64_t kBuildChunk = 8 * 1024 * 1024;

/// How a scan of the manual ended.
enum class BuildStatus {
  kOk,         // the whole manual was read and every index line written
  kDataError,  // the manual cannot be indexed: the run ends with "Data error"
  kReadError,  // a read of the manual failed on a thread of the build: "Can't read"
};

/// Writes the title line (the manual's file name |title|) and the skip section of the index
/// file, whose one skip text is |skip_text|.
void write_header(TextWriter& index, std::string_view title = kManualName, std::string_view skip_text = kSkipText);

/// Reads the manual from its start and writes "# INDEX LIST" and one index line per entry to
/// |index|, and one "." per entry to |progress|. Returns kDataError, after the index lines of the
/// entries that ended before it, when a name text is unfinished at the end of the manual, has
/// no '-' after its last comma or is too long, or when an entry's index line or line count
/// would not fit. |width| chooses the variant of the line skipping (one that can_run); with
/// |threads| of 2 or more, that many threads take chunks of |chunk_bytes| of the manual in turn
/// (one thread when the host gives none, or the manual is one chunk), and a read failure on one
/// of them returns kReadError; on one thread the caller asks the reader. Every choice gives the
/// same index, dots and status.
BuildStatus build_index(TextReader& manual, TextWriter& index, TextWriter& progress,
                        VectorWidth width = widest_vector_width(), int threads = 1,
                        int64_t chunk_bytes = kBuildChunk);

/// The threads for mkmdf's build of |manual|: two from kTwoThreadsFrom bytes, four from
/// kFourThreadsFrom, no more than the processors the process may run on (one means one).
int threads_for(const TextReader& manual);

/// Takes a name text apart into the names field (every comma and the blanks after it turned
/// into one blank, ending in a blank) and the description after the first '-' behind the last
/// comma. Returns false when there is no such '-'.
bool parse_name_line(std::string_view name_text, std::string& names, std::string& description);

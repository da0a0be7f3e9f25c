// Passing over the lines of a manual that the index builder need not look at one by one: between
// name texts only a heading line ("【名前】" or the chapter heading) or a line longer than a
// piece changes anything, and every other line only counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/simd.h"

/// Bytes at the end of the data within which skip_quiet_lines may leave lines to the caller:
/// it reads that far past a line start to tell whether the line may be a heading.
inline constexpr size_t kSkipLookahead = 88;

/// What skip_quiet_lines passed over.
struct SkippedLines {
  size_t next = 0;     // the start of the first line left to the caller
  int64_t count = 0;   // the lines passed over: the LFs in [start, next)
};

/// Whether the stored line at |line| may be "【名前】" or the chapter heading line, as far as its
/// first bytes tell (it may read 24 bytes from |line|, past its end).
bool may_begin_heading(const char* line);

/// Passes over the stored lines of p[0, size) from |start| (which follows an LF), at most
/// |limit| of them, each of which is at most kPieceMax bytes long with its LF and does not
/// satisfy may_begin_heading. Stops at the first line that breaks either rule, after |limit|
/// lines, or at a line whose LF lies within the last kSkipLookahead bytes (or that has none).
/// Reads no byte outside p[0, size). |width| must be one that can_run; each gives the same
/// result.
SkippedLines skip_quiet_lines(const char* p, size_t start, size_t size, int64_t limit,
                              VectorWidth width);

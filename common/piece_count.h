// Passing over a number of line pieces in stored bytes without delivering them one by one: the
// line ends of most lines are counted in bulk, and only a line that may be longer than a piece
// is measured on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/simd.h"

/// What advance_pieces passed over.
struct PiecesPassed {
  size_t next = 0;    // the stored position after the last piece passed over
  int64_t count = 0;  // the pieces passed over
};

/// Passes over at most |limit| line pieces of the stored lines in data[from, to), as a reader
/// that starts at |from| would deliver them (kPieceMax bytes each, a CR LF counting as one
/// byte). |to| must be |from| or follow an LF, so that the data holds whole lines. Returns where
/// the last piece passed over ends and how many there were: |limit| of them, or all pieces of
/// the data when it holds fewer. |width| chooses the variant (any width gives the same result).
PiecesPassed advance_pieces(const char* data, size_t from, size_t to, int64_t limit,
                            VectorWidth width = widest_vector_width());

/// The number of pieces of one stored line of |size| bytes that begins where a piece begins,
/// its LF (if any) included.
int64_t stored_line_pieces(const char* line, size_t size);

// The text of an open document and the client's positions in it: a line and a character
// offset counted in UTF-16 code units (the protocol's default) or in UTF-8 bytes, turned into
// byte offsets of the UTF-8 text, and edits of a range applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// How the client counts the characters of a line.
enum class PositionEncoding {
  kUtf16,  // UTF-16 code units: a character beyond U+FFFF counts two
  kUtf8,   // bytes
};

/// A position as the client sends it: lines and characters from 0.
struct Position {
  int64_t line = 0;
  int64_t character = 0;
};

/// The byte offset in |text| of |position|. A character beyond its line's end stands for the
/// line's end, a line beyond the last for the end of the text; a position inside a character
/// (between the two halves of a surrogate pair) stands for its start.
size_t offset_of(std::string_view text, Position position, PositionEncoding encoding);

/// The position of the byte offset |offset| of |text| (at most its size).
Position position_of(std::string_view text, size_t offset, PositionEncoding encoding);

/// Replaces the range from |start| to |end| of |text| with |replacement|. Returns false, and
/// leaves |text| as it is, when |end| lies before |start|.
bool apply_edit(std::string& text, Position start, Position end, std::string_view replacement,
                PositionEncoding encoding);

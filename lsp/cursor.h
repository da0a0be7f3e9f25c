// What C or C++ source holds at a cursor: the identifier under it, the identifier it ends, and
// the calls it stands inside, with the parameter it is at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// How far back from the cursor the calls around it are looked for: a call opened further up
/// is not seen.
inline constexpr size_t kMaxCallScanBytes = 64 * 1024;
/// The most calls open at once that are followed; deeper ones are not seen.
inline constexpr size_t kMaxCallDepth = 64;

/// A run of bytes of the text, [begin, end).
struct Span {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin == end; }
};

/// The C identifier (letters, digits, '_', not beginning with a digit) that holds the byte at
/// |offset| or ends right before it; empty when there is none.
Span identifier_at(std::string_view text, size_t offset);

/// The identifier characters right before |offset|, the word being typed; empty when the byte
/// before |offset| is none of them or the run begins with a digit.
Span word_before(std::string_view text, size_t offset);

/// A call that the cursor stands inside.
struct OpenCall {
  std::string name;   // the identifier before its '(' ("" for a parenthesis that is no call)
  int parameter = 0;  // the parameter at the cursor: the commas before it at the call's level
};

/// The calls open at |offset|, innermost first. Strings, character constants and comments are
/// passed over; a brace or ';' outside every parenthesis closes them all.
std::vector<OpenCall> open_calls(std::string_view text, size_t offset);

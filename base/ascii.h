// ASCII letter case, the only case the programs fold: bytes 'a' to 'z' and 'A' to 'Z'. A leaf
// below every other folder, the host services included: it includes nothing of ours.
#pragma once

#include <cstddef>
#include <string_view>

/// |c| with 'a'-'z' upper-cased; every other byte as it is.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// |c| with 'A'-'Z' lower-cased; every other byte as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Whether |a| and |b| are the same bytes, each ASCII letter equal to its other case.
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

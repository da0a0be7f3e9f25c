// ASCII letter case, the only case the programs fold: bytes 'a' to 'z' and 'A' to 'Z'.
#pragma once

/// |c| with 'a'-'z' upper-cased; every other byte as it is.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

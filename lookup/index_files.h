// Which index files a manual name selects: the wildcard pattern "<manual>.MDF" matched against the
// names of a directory's regular files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Whether |name| matches the wildcard |pattern| ('*' any run, '?' one byte, ASCII case folded).
bool wildcard_match(std::string_view pattern, std::string_view name);

/// The names of the regular files in |dir| ("" for the current directory, else ending in '/')
/// that match |pattern| ('*', '?', ASCII letters in either case; hidden names only for a pattern
/// that begins with '.'), in ascending byte order. Empty when the directory cannot be read and
/// for a pattern that holds '/', which would reach into another directory.
std::vector<std::string> find_index_files(const std::string& dir, std::string_view pattern);

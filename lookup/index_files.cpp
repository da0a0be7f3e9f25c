// The index files of a manual name: a directory's names filtered by the wildcard pattern.
#include "lookup/index_files.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "platform/platform.h"

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Greedy matching with one back-track point: the last '*' seen.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> find_index_files(const std::string& dir, std::string_view pattern) {
  std::vector<std::string> names;
  if (pattern.find('/') != std::string_view::npos) return names;
  const bool want_hidden = !pattern.empty() && pattern[0] == '.';
  for (std::string& name : host_list_dir(dir)) {
    if (name[0] == '.' && !want_hidden) continue;
    if (!wildcard_match(pattern, name)) continue;
    // The type is asked only of the names that match: a directory may hold many other files.
    if (host_is_regular_file(dir + name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

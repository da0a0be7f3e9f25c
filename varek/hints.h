// Hints for a person: what varek adds to standard error when it is a terminal, to say why a
// keyword found nothing or what is wrong with an index file. A run whose standard error is a
// pipe or a file gets none of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// The most manuals that a hint names; the others are counted.
inline constexpr size_t kMaxManualsNamed = 10;

/// What the hints of a run have said already, so that each is said once.
struct Hints {
  bool on = false;                              // standard error is a terminal
  std::string charset;                          // the terminal's character set, when converted to
  bool no_index_file_told = false;              // no index file in any directory searched
  std::unordered_set<std::string> parts_told;   // manual parts that select no index file
  std::unordered_set<std::string> files_told;   // index files that do not fit their manual text
  bool home_told = false;                       // a manual directory with '~' that the shell left
  bool keyword_found = false;                   // the last keyword looked up had an entry, even
                                                // one whose page could not be printed
  std::unordered_set<std::string> more_told;    // keyword arguments and index files with more entries
  std::vector<std::string> more_entries;        // their lines, said after every other message
};

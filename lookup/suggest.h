// The names close to a keyword that found nothing: the names of the index lines of the index
// files its manual part selects, within a small edit distance, closest first. Found for a person
// at a terminal; the core returns them and writes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/lookup.h"

/// The most names suggested for one keyword.
inline constexpr size_t kMaxSuggestions = 3;
/// The largest edit distance of a suggested name, whatever the keyword's length.
inline constexpr int kMaxSuggestionDistance = 3;
/// The keyword bytes that allow one more edit: one edit for 3 to 5 bytes, two for 6 to 8, ...
inline constexpr size_t kBytesPerEdit = 3;

/// The largest edit distance at which a name is close to a key of |length| bytes: 0 for one or
/// two bytes (only a name that differs in letter case), one per kBytesPerEdit bytes above, at
/// most kMaxSuggestionDistance.
int suggestion_limit(size_t length);

/// |keyword| as it is compared with names: without a trailing see-also section number ("(3)",
/// "(3C)": a digit and letters or digits in parentheses), and in listing and text mode without
/// a leading '^' and a trailing '$' (anchors there, not part of a name).
std::string_view suggestion_key(LookupMode mode, std::string_view keyword);

/// The edit distance of |a| and |b| (an insertion, a deletion, a changed byte or two adjacent
/// bytes swapped count one each), or |limit| + 1 when it is greater than |limit|.
int bounded_distance(std::string_view a, std::string_view b, int limit);

/// One name kept as close to the key.
struct CloseName {
  int distance = 0;
  int unshared = 0;  // the bytes that the name and the key do not share; fewer come first
  std::string name;  // as the index line holds it
};

/// The closest names met so far for one key.
struct NameSuggester {
  std::string key;                 // folded
  std::string_view keyword;        // as searched: a name of exactly these bytes is not suggested
  int limit = 0;                   // the largest distance still worth keeping
  std::vector<CloseName> best;     // at most kMaxSuggestions: by distance, then by the bytes
                                   // not shared, then in the order met
  std::string folded;              // scratch: the folded copy of the name being compared
  std::vector<int> rows;           // scratch: the rows of the distance table
  int key_counts[256] = {};        // how often each byte occurs in the key
  int name_counts[256] = {};       // scratch: the same of the name being compared, kept at 0
};

/// Starts a suggester for |keyword| (in the manuals' bytes) looked up in |mode|.
void suggester_begin(NameSuggester& suggester, LookupMode mode, std::string_view keyword);

/// Compares one name, ASCII case folded, and keeps it when it is among the closest.
void suggester_take(NameSuggester& suggester, std::string_view name);

/// Compares each name of |names|, an index line's names field (names between blanks and commas).
void suggester_take_names(NameSuggester& suggester, std::string_view names);

/// The names kept, closest first.
std::vector<std::string> suggester_names(const NameSuggester& suggester);

// suggest_names, count_index_files and existing_manuals are declared in lookup/lookup.h.

// Names by their beginning, for completion as one types: every name of a catalog folded once
// and sorted, so that the names that begin with a prefix are one range of it, found by a binary
// search instead of a fold of every name at every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Catalog;

/// One name of the index: its folded form and the entry that first has it.
struct PrefixName {
  uint32_t folded_at = 0;  // its folded form in NamePrefixIndex::folded
  uint32_t folded_size = 0;
  uint32_t manual = 0;     // the entry, in the manuals' and index order the first with the name
  uint32_t entry = 0;
  uint32_t name_at = 0;    // the name as that entry holds it, in its manual's text
  uint32_t name_size = 0;
};

/// Every name of a catalog's usable manuals, each folded name once, sorted by it.
struct NamePrefixIndex {
  std::string folded;             // the folded names, one after the other
  std::vector<PrefixName> names;  // sorted by folded form
};

/// The names of every usable manual of |catalog|, folded as fold_for_search folds them.
NamePrefixIndex index_name_prefixes(const Catalog& catalog);

/// A name that begins with a prefix.
struct PrefixMatch {
  std::string_view name;  // as its entry holds it (the catalog's bytes)
  uint32_t manual = 0;    // its entry
  uint32_t entry = 0;
};

/// At most |limit| names of |index| (made of |catalog|) that begin with |prefix| (folded as
/// the names are), ranked as complete_names ranks them: the name equal to it first, then
/// shorter names, then in the manuals' and index order. |more| tells whether further names
/// begin with it.
std::vector<PrefixMatch> names_with_prefix(const Catalog& catalog, const NamePrefixIndex& index, std::string_view prefix,
                                           size_t limit, bool& more);

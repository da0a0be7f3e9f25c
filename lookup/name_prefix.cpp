// The sorted names of a catalog and the ranked range of a prefix.
#include "lookup/name_prefix.h"

#include <algorithm>

#include "lookup/lookup.h"

namespace {

std::string_view folded_of(const NamePrefixIndex& index, const PrefixName& n) {
  return std::string_view(index.folded).substr(n.folded_at, n.folded_size);
}

}  // namespace

NamePrefixIndex index_name_prefixes(const Catalog& catalog) {
  NamePrefixIndex index;
  std::string folded;
  for (uint32_t m = 0; m < catalog.manuals.size(); ++m) {
    const CatalogManual& manual = catalog.manuals[m];
    if (!manual.usable()) continue;
    for (uint32_t e = 0; e < manual.entries.size(); ++e) {
      // An entry's names run up to the next entry's first name.
      const uint32_t end = e + 1 < manual.entries.size() ? manual.entries[e + 1].first_name
                                                         : static_cast<uint32_t>(manual.names.size());
      for (uint32_t k = manual.entries[e].first_name; k < end; ++k) {
        const NameSpan& span = manual.names[k];
        folded.clear();
        fold_for_search(std::string_view(manual.text).substr(span.at, span.size), folded);
        index.names.push_back({static_cast<uint32_t>(index.folded.size()), static_cast<uint32_t>(folded.size()), m, e,
                               span.at, span.size});
        index.folded += folded;
      }
    }
  }
  // By folded form, and of equal ones the first in the manuals' and index order, which alone
  // stays.
  std::stable_sort(index.names.begin(), index.names.end(), [&index](const PrefixName& a, const PrefixName& b) {
    return folded_of(index, a) < folded_of(index, b);
  });
  index.names.erase(std::unique(index.names.begin(), index.names.end(),
                                [&index](const PrefixName& a, const PrefixName& b) {
                                  return folded_of(index, a) == folded_of(index, b);
                                }),
                    index.names.end());
  return index;
}

std::vector<PrefixMatch> names_with_prefix(const Catalog& catalog, const NamePrefixIndex& index, std::string_view prefix,
                                           size_t limit, bool& more) {
  std::string key;
  fold_for_search(prefix, key);
  const auto first = std::lower_bound(index.names.begin(), index.names.end(), key,
                                      [&index](const PrefixName& n, const std::string& k) { return folded_of(index, n) < k; });
  auto last = first;
  while (last != index.names.end() && folded_of(index, *last).starts_with(key)) ++last;
  std::vector<const PrefixName*> found;
  found.reserve(static_cast<size_t>(last - first));
  for (auto it = first; it != last; ++it) found.push_back(&*it);
  // The name itself first, then shorter names, then in the manuals' and index order.
  const auto ranked = [&](const PrefixName* a, const PrefixName* b) {
    const bool a_exact = a->folded_size == key.size(), b_exact = b->folded_size == key.size();
    if (a_exact != b_exact) return a_exact;
    if (a->folded_size != b->folded_size) return a->folded_size < b->folded_size;
    if (a->manual != b->manual) return a->manual < b->manual;
    if (a->entry != b->entry) return a->entry < b->entry;
    return a->name_at < b->name_at;  // the order of the names field
  };
  more = found.size() > limit;
  const size_t shown = std::min(limit, found.size());
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(shown), found.end(), ranked);
  std::vector<PrefixMatch> matches;
  for (size_t i = 0; i < shown; ++i) {
    const PrefixName& n = *found[i];
    matches.push_back({std::string_view(catalog.manuals[n.manual].text).substr(n.name_at, n.name_size), n.manual, n.entry});
  }
  return matches;
}

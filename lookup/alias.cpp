// Aliases: parsed once at start-up, kept in the order of the value, never changed after.
#include "lookup/alias.h"

#include "common/text.h"

// Cuts each pair at its first ':' and the next ',' after it; find_alias then walks the result in
// order, so the earliest duplicate wins.
std::vector<Alias> parse_aliases(std::string_view value) {
  std::vector<Alias> aliases;
  size_t pos = 0;
  for (;;) {
    // A ',' before the ':' stays in the name: "a,b:c" gives name "a,b".
    size_t colon = value.find(':', pos);
    if (colon == std::string_view::npos || colon == pos) return aliases;
    size_t comma = value.find(',', colon + 1);
    size_t end = comma == std::string_view::npos ? value.size() : comma;
    if (end == colon + 1) return aliases;
    aliases.push_back({std::string(value.substr(pos, colon - pos)),
                       std::string(value.substr(colon + 1, end - colon - 1))});
    if (comma == std::string_view::npos) return aliases;
    pos = comma + 1;
  }
}

// The result points into the vector, so it must not outlive it.
const std::string* find_alias(const std::vector<Alias>& aliases, std::string_view name) {
  for (const Alias& a : aliases)
    if (equal_ignoring_ascii_case(a.name, name)) return &a.manual;
  return nullptr;
}

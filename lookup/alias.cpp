// Alias list: parsed once at start-up, kept in the order of the value, never changed after.
#include "lookup/alias.h"

#include "common/text.h"
#include "lookup/output.h"

Alias* alias_list = nullptr;

void parse_aliases(std::string_view value) {
  Alias** tail = &alias_list;
  while (*tail) tail = &(*tail)->next;
  size_t pos = 0;
  for (;;) {
    size_t colon = value.find(':', pos);
    if (colon == std::string_view::npos || colon == pos) return;
    size_t comma = value.find(',', colon + 1);
    size_t end = comma == std::string_view::npos ? value.size() : comma;
    if (end == colon + 1) return;
    *tail = must_alloc<Alias>(std::string(value.substr(pos, colon - pos)),
                              std::string(value.substr(colon + 1, end - colon - 1)));
    tail = &(*tail)->next;
    if (comma == std::string_view::npos) return;
    pos = comma + 1;
  }
}

const std::string* find_alias(std::string_view name) {
  for (const Alias* a = alias_list; a; a = a->next)
    if (equal_ignoring_ascii_case(a->name, name)) return &a->manual;
  return nullptr;
}

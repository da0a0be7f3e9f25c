// Manual aliases: short names for manual names, from the VALIAS environment variable.
#pragma once

#include <string>
#include <string_view>

struct Alias {
  std::string name;      // the alias name, never empty
  std::string manual;    // the manual name it stands for, never empty
  Alias* next = nullptr;  // the following alias, in the order of the value
};

extern Alias* alias_list;  // the first alias, or null when there are none

/// Appends the aliases of a VALIAS value ("name:manual,name:manual...") to alias_list; stops
/// silently at the first pair with an empty name or manual, or without ':'.
void parse_aliases(std::string_view value);

/// The manual of the first alias whose name equals |name| but for ASCII letter case, or null.
const std::string* find_alias(std::string_view name);

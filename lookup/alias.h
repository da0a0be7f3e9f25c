// Manual aliases: short names for manual names, from the VALIAS environment variable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Alias {
  std::string name;    // the alias name, never empty
  std::string manual;  // the manual name it stands for, never empty
};

/// The aliases of a VALIAS value ("name:manual,name:manual..."), in its order; they stop
/// silently at the first pair with an empty name or manual, or without ':'.
std::vector<Alias> parse_aliases(std::string_view value);

/// The manual of the first of |aliases| whose name equals |name| but for ASCII letter case, or
/// null.
const std::string* find_alias(const std::vector<Alias>& aliases, std::string_view name);

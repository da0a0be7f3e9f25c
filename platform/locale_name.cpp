/*
 * Finds a locale name's codeset by text search alone.
 */
#include "platform/locale_name.h"

std::optional<std::string> codeset_in_locale_name(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view codeset = name.substr(dot + 1);
  // Without an '@', find returns npos and substr keeps the whole rest.
  codeset = codeset.substr(0, codeset.find('@'));
  if (codeset.empty()) return std::nullopt;
  return std::string(codeset);
}

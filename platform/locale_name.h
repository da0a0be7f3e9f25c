// The character set that a locale's name spells out, for a locale that the host cannot load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The codeset part of the locale name |name| (language[_territory][.codeset][@modifier]): the
/// text after its first '.' up to an '@' or the end, as written ("UTF-8" of "ja_JP.UTF-8",
/// "utf8" of "ja_JP.utf8", "UTF-8" of "de_DE.UTF-8@euro"). Nothing when the name has no '.' or
/// the part is empty.
std::optional<std::string> codeset_in_locale_name(std::string_view name);

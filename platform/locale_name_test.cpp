#include "platform/locale_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(LocaleName, Codeset) {
  struct Case {
    const char* name;
    std::optional<std::string> codeset;
  };
  const std::vector<Case> cases = {
      {"ja_JP.UTF-8", "UTF-8"},
      {"ja_JP.utf8", "utf8"},           // as written; the character set names ignore case
      {"de_DE.UTF-8@euro", "UTF-8"},    // the modifier is no part of it
      {"ja_JP.SJIS", "SJIS"},
      {"C.UTF-8", "UTF-8"},
      {"ja_JP", std::nullopt},          // no '.': no codeset
      {"de_DE@euro", std::nullopt},
      {"C", std::nullopt},
      {"", std::nullopt},
      {"ja_JP.", std::nullopt},         // an empty codeset names none
      {"ja_JP.@euro", std::nullopt},
      {"xx.ISO-8859-15.x", "ISO-8859-15.x"},  // only the first '.' separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codeset_in_locale_name(c.name), c.codeset);
  }
}

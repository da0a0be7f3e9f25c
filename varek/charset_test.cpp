#include "varek/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(Charset, TheLocalesCodeset) {
  struct Case {
    std::optional<std::string> codeset, expected;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "UTF-8"},
      {"EUC-JP", "EUC-JP"},
      {"ANSI_X3.4-1968", std::nullopt},  // the C and POSIX locales
      {"US-ASCII", std::nullopt},
      {"ascii", std::nullopt},
      {"SJIS", std::nullopt},  // the manuals' own bytes
      {"CP932", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},  // a locale the host does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset.value_or("(none)"));
    EXPECT_EQ(charset_of_locale(c.codeset), c.expected);
  }
}

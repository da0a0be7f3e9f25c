#include "lookup/alias.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(Alias, ParseAndFind) {
  struct Case {
    const char* value;
    std::vector<std::pair<std::string, std::string>> aliases;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"c:CLIB,d:DOSREF", {{"c", "CLIB"}, {"d", "DOSREF"}}},
      {"a:b", {{"a", "b"}}},
      {"a:b,", {{"a", "b"}}},
      {"a:b,c", {{"a", "b"}}},
      {":b,c:d", {}},
      {"a:,c:d", {}},
      {"a:b,x:,c:d", {{"a", "b"}}},
      {"a:b:c", {{"a", "b:c"}}},
      {"x,y:z", {{"x,y", "z"}}},
      {"a:b,,c:d", {{"a", "b"}, {",c", "d"}}},
      {"a: b", {{"a", " b"}}},
      {"a :b", {{"a ", "b"}}},
      {"a:one,A:two", {{"a", "one"}, {"A", "two"}}},
      {"all:*", {{"all", "*"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Alias& a : parse_aliases(c.value)) got.emplace_back(a.name, a.manual);
    EXPECT_EQ(got, c.aliases);
  }
  const std::vector<Alias> aliases = parse_aliases("lib:CLIB,a:one,A:two");
  struct Lookup {
    const char* name;
    const char* manual;
  };
  for (const Lookup& l : std::vector<Lookup>{{"lib", "CLIB"}, {"LIB", "CLIB"}, {"Lib", "CLIB"}, {"a", "one"},
                                             {"A", "one"}, {"li", nullptr}, {"libs", nullptr}, {"", nullptr}}) {
    SCOPED_TRACE(l.name);
    const std::string* m = find_alias(aliases, l.name);
    if (l.manual)
      EXPECT_EQ(m ? *m : "(none)", l.manual);
    else
      EXPECT_EQ(m, nullptr);
  }
}

#include "lookup/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using Names = std::vector<std::string>;

// The names suggested for |keyword| among |fields| (index lines' names fields, in order).
Names suggested(std::string_view keyword, const std::vector<std::string>& fields,
                LookupMode mode = LookupMode::kPage) {
  NameSuggester suggester;
  suggester_begin(suggester, mode, keyword);
  for (const std::string& field : fields) suggester_take_names(suggester, field);
  return suggester_names(suggester);
}

TEST(Suggest, ClosestNamesFirst) {
  const std::vector<std::string> fields = {
      " strcat strncat ", " strcmp strncmp ", " strcpy, strncpy ", " strlen ", " memcpy memmove ",
      " printf fprintf sprintf ", " STRTOK ", " ab\x81\x40" "abc "};
  struct Case {
    const char* keyword;
    Names names;
    LookupMode mode = LookupMode::kPage;
  };
  const std::vector<Case> cases = {
      // a swapped pair comes before a wrong letter at the same distance, then two edits
      {"strcyp", {"strcpy", "strcmp", "strncpy"}},
      {"strncopy", {"strncpy", "strcpy", "strncmp"}},
      {"prinft", {"printf", "fprintf", "sprintf"}},
      // a see-also section number is dropped: the name itself is suggested
      {"memcpy(3)", {"memcpy"}},
      {"memcpy(3C)", {"memcpy"}},
      // "()" is no section number, but two edits away
      {"strlen()", {"strlen"}},
      // letter case is folded both ways; the name is shown as the index holds it
      {"STRLEN", {"strlen"}},
      {"strtok", {"STRTOK"}},
      // two bytes: only another letter case; the ideographic space separates names
      {"AB", {"ab"}},
      {"abd", {"ab", "abc"}},
      // nothing close, or the name itself
      {"qsort", {}},
      {"strlen", {}},
      {"", {}},
      // anchors of listing and text mode are no part of a name
      {"^strlen$", {"strlen"}, LookupMode::kList},
      {"^strlen", {"strlen"}, LookupMode::kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(suggested(c.keyword, fields, c.mode), c.names);
  }
}

TEST(Suggest, Distance) {
  struct Case {
    const char* a;
    const char* b;
    int limit;
    int distance;
  };
  const std::vector<Case> cases = {
      {"", "", 0, 0},          {"abc", "abc", 0, 0},   {"abc", "acb", 2, 1},     {"abc", "abd", 2, 1},
      {"abc", "abcd", 2, 1},   {"abcd", "abc", 2, 1},  {"ca", "abc", 3, 3},       {"kitten", "sitting", 3, 3},
      {"kitten", "sitting", 2, 3}, {"abcdef", "ab", 3, 4}, {"abcdef", "ab", 4, 4}, {"a", "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(bounded_distance(c.a, c.b, c.limit), c.distance);
    EXPECT_EQ(bounded_distance(c.b, c.a, c.limit), c.distance);
  }
}

TEST(Suggest, Limit) {
  const std::vector<std::pair<size_t, int>> cases = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {9, 3}, {40, 3}};
  for (const auto& [length, limit] : cases) EXPECT_EQ(suggestion_limit(length), limit) << length;
}

// The names of the files that the manual part selects, each path once; the manuals that exist.
TEST(Suggest, IndexFilesOfTheManualPart) {
  ScopedTempDir dir;
  auto index = [&](const std::string& name, const std::string& lines) {
    write_file(dir.path + name, name + "\r\n# SKIP DATA\r\n# INDEX LIST\r\n" + lines);
  };
  index("ONE.MDF", "      0    1 : strcpy - copy\r\n      9    1 : strcat - join\r\n");
  index("TWO.MDF", "      0    1 : strcpx - other\r\n");
  // No line end on the last line, and a line longer than a piece whose rest holds no name.
  index("LONG.MDF", "      0    1 : strcpz - " + std::string(3000, 'x') + "\r\n      0    1 : strcp - last");
  write_file(dir.path + "NOTE.TXT", "      0    1 : strcpy - copy\r\n");
  LookupContext ctx;
  ctx.manual_dir = dir.path;
  ctx.manual_dir_only = true;

  Suggestions found = suggest_names(ctx, LookupMode::kPage, "ONE.MDF", "strcyp");
  EXPECT_EQ(found.index_files, 1);
  EXPECT_EQ(found.names, Names({"strcpy", "strcat"}));
  found = suggest_names(ctx, LookupMode::kPage, "*.MDF", "strcyp");
  EXPECT_EQ(found.index_files, 3);
  EXPECT_EQ(found.names, Names({"strcpy", "strcp", "strcpz"}));
  found = suggest_names(ctx, LookupMode::kPage, "NONE.MDF", "strcyp");
  EXPECT_EQ(found.index_files, 0);
  EXPECT_TRUE(found.names.empty());
  EXPECT_EQ(count_index_files(ctx, "t*.mdf"), 1);
  EXPECT_EQ(existing_manuals(ctx), Names({"LONG", "ONE", "TWO"}));
  ctx.manual_dir = dir.path + "nonexistent/";
  EXPECT_TRUE(existing_manuals(ctx).empty());
}

}  // namespace

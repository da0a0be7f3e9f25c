/*
 * Checks the wildcard matcher on plain strings, then the directory search over real files, links
 * and a subdirectory in a scratch directory.
 */
#include "lookup/index_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

TEST(IndexFiles, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  };
  // For "a*b*c" on "aXbYbZc", the second '*' is retried one byte further each time until 'c' meets
  // index 6; without that final 'c' the name runs out with pattern left over. Brackets and the
  // backslash stand for themselves, so "\*" needs a name that begins with a backslash.
  const std::vector<Case> cases = {
      {"*.MDF", "TARVIC.MDF", true},   {"*.MDF", "tarvic.mdf", true}, {"*.MDF", "TARVIC.MDFX", false},
      {"*.MDF", ".MDF", true},         {"T?RVIC.MDF", "TARVIC.MDF", true}, {"T?RVIC.MDF", "TRVIC.MDF", false},
      {"*", "", true},                 {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},
      {"[ab].MDF", "a.MDF", false},    {"[ab].MDF", "[AB].mdf", true}, {"\\*", "\\x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.expected);
  }
}

TEST(IndexFiles, FindFiles) {
  ScopedTempDir dir;
  for (const char* name : {"b.MDF", "A.mdf", "c.txt", ".hidden.MDF", "Z.MDF", "x.mdf.bak"})
    write_file(dir.path + name, "x");
  ASSERT_EQ(mkdir((dir.path + "D.MDF").c_str(), 0755), 0);  // a directory never matches
  ASSERT_EQ(symlink("b.MDF", (dir.path + "L.MDF").c_str()), 0);  // a link to a file does
  ASSERT_EQ(symlink("nowhere", (dir.path + "N.MDF").c_str()), 0);  // a dangling one does not
  // Sorting is by byte value, so capitals come before small letters: "Z.MDF" precedes "b.MDF".
  EXPECT_EQ(find_index_files(dir.path, "*.MDF"),
            (std::vector<std::string>{"A.mdf", "L.MDF", "Z.MDF", "b.MDF"}));
  EXPECT_EQ(find_index_files(dir.path, ".*.mdf"), (std::vector<std::string>{".hidden.MDF"}));
  EXPECT_EQ(find_index_files(dir.path, "?.mdf"), (std::vector<std::string>{"A.mdf", "L.MDF", "Z.MDF", "b.MDF"}));
  // A '/' in the pattern gives an empty result before the directory is listed.
  EXPECT_TRUE(find_index_files(dir.path, "../*.MDF").empty());
  EXPECT_TRUE(find_index_files(dir.path + "missing/", "*.MDF").empty());
}

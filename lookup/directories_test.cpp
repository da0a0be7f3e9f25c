// Where a lookup looks: the program-directory step.
#include "lookup/directories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Compares the returned prefix byte for byte. A path without a separator leaves the end at 0, so
// "varek" gives "".
TEST(Directories, ProgramDirectory) {
  struct Case {
    std::string path, expected;
  };
  // In the kanji case the scan steps over whole characters: the two bytes at index 4 are passed
  // together, so the 0x5C at index 5 is never tested and the end stays at 4. With both separators
  // in a path the later one counts, whichever kind it is.
  const std::vector<Case> cases = {
      {"/usr/local/bin/varek", "/usr/local/bin/"},
      {"varek", ""},
      {"C:\\TOOLS\\VAREK.EXE", "C:\\TOOLS\\"},
      {"bin/\x95\x5c" "x", "bin/"},  // 0x5C as the trail byte of a kanji is no separator
      {"a\\b/c", "a\\b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(set_program_dir(c.path), c.expected);
  }
}

TEST(Directories, InstalledProgramSearchesTheDataDirectory) {
  struct Case {
    std::string dir, bindir, data_dir, expected;
  };
  // A trailing '/' on either side is ignored, and the result gains one if the data directory lacks
  // it. A lone "/" is not stripped to nothing, so it still equals itself in the last case. The
  // whole path must match, so neither a prefix nor a suffix of it is enough.
  const std::vector<Case> cases = {
      {"/usr/bin/", "/usr/bin", "/usr/share/varek", "/usr/share/varek/"},
      {"/usr/local/bin/", "/usr/local/bin/", "/usr/local/share/varek/", "/usr/local/share/varek/"},
      {"/home/u/varek/build/", "/usr/bin", "/usr/share/varek", "/home/u/varek/build/"},
      {"/usr/bin/x/", "/usr/bin", "/usr/share/varek", "/usr/bin/x/"},
      {"/usr/bi/", "/usr/bin", "/usr/share/varek", "/usr/bi/"},
      {"/USR/BIN/", "/usr/bin", "/usr/share/varek", "/USR/BIN/"},  // paths are bytes: no case folding
      {"/stage/usr/local/bin/", "/usr/local/bin", "/usr/local/share/varek", "/stage/usr/local/bin/"},
      {"", "/usr/bin", "/usr/share/varek", ""},
      {"/", "/", "/share/varek", "/share/varek/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(program_search_dir(c.dir, c.bindir, c.data_dir), c.expected);
  }
}

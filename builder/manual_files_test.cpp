#include "builder/manual_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ManualFiles, FixedNamesWithoutAnArgument) {
  for (const std::vector<const char*>& argv :
       {std::vector<const char*>{"mkmdf"}, std::vector<const char*>{"mkmdf", "-x", "--", "-"}}) {
    const ManualFiles files = manual_files(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(files.named);
    EXPECT_EQ(files.manual_path, "TARVIC.MAN");
    EXPECT_EQ(files.manual_name, "TARVIC.MAN");
    EXPECT_EQ(files.index_path, "TARVIC.MDF");
    EXPECT_EQ(files.index_name, "TARVIC.MDF");
  }
}

TEST(ManualFiles, TheIndexStandsBesideTheNamedManual) {
  struct Case {
    const char* argument;
    const char* manual_name;
    const char* index_path;
  };
  const Case cases[] = {
      {"OTHER.MAN", "OTHER.MAN", "OTHER.MDF"},
      {"docs/other.man", "other.man", "docs/other.mdf"},
      {"/abs/dir.d/Other.Man", "Other.Man", "/abs/dir.d/Other.Mdf"},
      {"../NOEXT", "NOEXT", "../NOEXT.MDF"},
      {"dir.x/noext", "noext", "dir.x/noext.MDF"},
      {"a.b.txt", "a.b.txt", "a.b.mdf"},
      {"m.TXT", "m.TXT", "m.MDF"},
      {"m.mAn", "m.mAn", "m.mDf"},
      {"m.t", "m.t", "m.mdf"},     // past the extension's end: its last letter's case
      {"m.A1", "m.A1", "m.MDF"},   // no letter in a place: the last letter's case
      {"m.9", "m.9", "m.MDF"},     // no letter at all: upper case
      {"m.", "m.", "m.MDF"},       // an empty extension
      {".hidden", ".hidden", ".hidden.MDF"},  // a leading dot begins no extension
      {"X.MDF", "X.MDF", "X.MDF"},  // the same file: refused later as the manual itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const char* argv[] = {"mkmdf", "-x", c.argument, "ignored.MAN"};
    const ManualFiles files = manual_files(4, argv);
    EXPECT_TRUE(files.named);
    EXPECT_EQ(files.manual_path, c.argument);
    EXPECT_EQ(files.manual_name, c.manual_name);
    EXPECT_EQ(files.index_path, c.index_path);
    const std::string index_path = c.index_path;
    EXPECT_EQ(files.index_name, index_path.substr(index_path.rfind('/') + 1));
  }
}

TEST(ManualFiles, SkipTextFromTheFirstLine) {
  const std::string long_line = std::string(79, 'x') + "\x83\x41" + "tail";  // a character across byte 80
  struct Case {
    std::string first_line;
    std::string skip_text;
  };
  const Case cases[] = {
      {"Other Library Reference\n", "Other Library Reference"},
      {"  Indented Header \t \n", "  Indented Header"},
      {"No line end", "No line end"},
      {std::string(80, 'y') + "z\n", std::string(80, 'y')},
      {long_line, std::string(79, 'x')},
      {std::string(79, 'x') + "  more\n", std::string(79, 'x')},  // blanks at the cut go too
      {"\n", ""},
      {"", ""},
      {" \t \n", ""},
      {"\x81\x40\x81\x40\n", ""},  // ideographic spaces alone
      {"# INDEX LIST\n", ""},      // a marker line would change the index file's sections
      {"$PAGE_NUMBER  \n", ""},
      {"# SKIP DATA\n", ""},
      {"$BLANK_ONLY\n", ""},
      {"# INDEX LIST of things\n", "# INDEX LIST of things"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    EXPECT_EQ(skip_text_of(c.first_line), c.skip_text);
  }
}

}  // namespace

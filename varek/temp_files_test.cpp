/*
 * Exercises the naming of temporary files, the table that tracks them and the search for a free
 * number, against real files in a scratch directory. The table is shared by the whole process, so
 * the tests that fill it empty it again at their end; a leftover entry would upset the counts of a
 * later one. Files whose names were never entered have to survive.
 */
#include "varek/temp_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "platform/platform.h"

TEST(TempFiles, Names) {
  struct Case {
    std::string argument, base;
  };
  // The cuts to 8 bytes and at the first '.' come before the replacement: "$(rm -rf ~)" is cut to
  // "$(rm -rf" and then becomes "__rm_-rf", while "../../x" is cut to nothing and falls back to
  // "_".
  const std::vector<Case> cases = {
      {"printf", "printf"},          {"printf.c", "printf"},       {".profile", "_"},
      {"", "_"},                     {"clib:printf", "printf"},    {"clib:", "_"},
      {"verylongname", "verylong"},  {"a/b", "a_b"},               {"../../x", "_"},
      {"$(rm -rf ~)", "__rm_-rf"},   {"\x83\x41\x83\x42", "_A_B"}, {"a:b:c", "b_c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(temp_base(c.argument), c.base);
  }
}

TEST(TempFiles, Table) {
  ScopedTempDir dir;
  const std::string a = dir.path + "a.1", b = dir.path + "b.1", c = dir.path + "c.1";
  TextWriter file;
  ASSERT_EQ(create_temp_file(file, a), TempCreation::kCreated);
  writer_put(file, "kept");
  ASSERT_TRUE(writer_close(file));
  ASSERT_EQ(create_temp_file(file, b), TempCreation::kCreated);
  ASSERT_TRUE(writer_close(file));
  write_file(c, "not ours");
  // An existing file is neither taken nor entered, and is told from other failures.
  EXPECT_EQ(create_temp_file(file, c), TempCreation::kTaken);
  EXPECT_EQ(create_temp_file(file, dir.path + "C.1"), TempCreation::kTaken);  // another case
  EXPECT_EQ(create_temp_file(file, dir.path + "none/a.1"), TempCreation::kFailed);
  ASSERT_EQ(temp_file_count(), 2);
  EXPECT_STREQ(temp_file_name(0), a.c_str());
  EXPECT_STREQ(temp_file_name(1), b.c_str());

  drop_last_temp_file();  // the newest goes, the older one stays
  EXPECT_EQ(temp_file_count(), 1);
  EXPECT_FALSE(host_file_exists(b));
  EXPECT_EQ(read_file(a), "kept");

  ASSERT_EQ(create_temp_file(file, b), TempCreation::kCreated);
  ASSERT_TRUE(writer_close(file));
  remove_temp_files_on_signal();  // removes the files but keeps the table, as a handler must
  EXPECT_FALSE(host_file_exists(a));
  EXPECT_FALSE(host_file_exists(b));
  EXPECT_EQ(temp_file_count(), 2);

  // The signal cleanup left both entries, so a file put back under the first name is removed
  // again, while the second entry names a file already gone.
  write_file(a, "");
  remove_temp_files();
  EXPECT_EQ(temp_file_count(), 0);
  EXPECT_FALSE(host_file_exists(a));
  EXPECT_EQ(read_file(c), "not ours");
}

TEST(TempFiles, CreateUnderTheFirstFreeNumber) {
  ScopedTempDir dir;
  // The function under test adds its own '/', so the trailing one is taken off here.
  const std::string temp_dir = dir.path.substr(0, dir.path.size() - 1);
  TextWriter file;
  std::string name;
  write_file(dir.path + "gamma.1", "not ours");
  write_file(dir.path + "GAMMA.2", "not ours");
  ASSERT_TRUE(create_temp_file_for(file, temp_dir, "gamma", name));
  ASSERT_TRUE(writer_close(file));
  EXPECT_EQ(name, temp_dir + "/gamma.3");
  EXPECT_EQ(temp_file_count(), 1);

  // Every number taken: the last one is the name that failed.
  for (int n = 1; n <= kMaxTempNumber; ++n) write_file(dir.path + "full." + std::to_string(n), "");
  // Number 998 skips the existence test, so its creation fails as taken and the loop ends with
  // that name.
  EXPECT_FALSE(create_temp_file_for(file, temp_dir, "full", name));
  EXPECT_EQ(name, temp_dir + "/full." + std::to_string(kMaxTempNumber));

  // Any other failure ends the search at once.
  EXPECT_FALSE(create_temp_file_for(file, temp_dir + "/none", "gamma", name));
  EXPECT_EQ(name, temp_dir + "/none/gamma.1");
  EXPECT_EQ(temp_file_count(), 1);
  remove_temp_files();
  EXPECT_EQ(read_file(dir.path + "gamma.1"), "not ours");
}

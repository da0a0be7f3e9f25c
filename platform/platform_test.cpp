#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/test_util.h"

TEST(Platform, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  };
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

TEST(Platform, FindFiles) {
  ScopedTempDir dir;
  for (const char* name : {"b.MDF", "A.mdf", "c.txt", ".hidden.MDF", "Z.MDF", "x.mdf.bak"})
    write_file(dir.path + name, "x");
  ASSERT_EQ(mkdir((dir.path + "D.MDF").c_str(), 0755), 0);  // a directory never matches
  ASSERT_EQ(symlink("b.MDF", (dir.path + "L.MDF").c_str()), 0);  // a link to a file does
  ASSERT_EQ(symlink("nowhere", (dir.path + "N.MDF").c_str()), 0);  // a dangling one does not
  EXPECT_EQ(host_find_files(dir.path, "*.MDF"),
            (std::vector<std::string>{"A.mdf", "L.MDF", "Z.MDF", "b.MDF"}));
  EXPECT_EQ(host_find_files(dir.path, ".*.mdf"), (std::vector<std::string>{".hidden.MDF"}));
  EXPECT_EQ(host_find_files(dir.path, "?.mdf"), (std::vector<std::string>{"A.mdf", "L.MDF", "Z.MDF", "b.MDF"}));
  EXPECT_TRUE(host_find_files(dir.path, "../*.MDF").empty());
  EXPECT_TRUE(host_find_files(dir.path + "missing/", "*.MDF").empty());
}

TEST(Platform, FilesByNameInAnyCase) {
  ScopedTempDir dir;
  write_file(dir.path + "Printf.1", "x");
  EXPECT_TRUE(host_file_exists(dir.path + "Printf.1"));
  EXPECT_TRUE(host_file_exists(dir.path + "PRINTF.1"));
  EXPECT_FALSE(host_file_exists(dir.path + "printf.2"));
  int fd = host_open_read(dir.path + "printf.1");
  EXPECT_GE(fd, 0);
  host_close(fd);
  EXPECT_LT(host_open_read(dir.path + "printf.2"), 0);
  ASSERT_EQ(mkfifo((dir.path + "fifo").c_str(), 0600), 0);
  EXPECT_LT(host_open_read(dir.path + "fifo"), 0);  // refused at once, never blocks
  EXPECT_TRUE(host_remove(dir.path + "Printf.1"));
  EXPECT_FALSE(host_remove(dir.path + "Printf.1"));
  write_file(dir.path + "a-name-too-long-for-a-short-string.1", "x");
  EXPECT_TRUE(host_remove_in_handler((dir.path + "a-name-too-long-for-a-short-string.1").c_str()));
  EXPECT_FALSE(host_file_exists(dir.path + "a-name-too-long-for-a-short-string.1"));
  EXPECT_FALSE(host_remove_in_handler((dir.path + "a-name-too-long-for-a-short-string.1").c_str()));
}

TEST(Platform, OpenForWritingNeitherBlocksNorLeavesTheDirectory) {
  ScopedTempDir dir, elsewhere;
  // A dangling link: nothing is created where it points.
  ASSERT_EQ(symlink((elsewhere.path + "target").c_str(), (dir.path + "link").c_str()), 0);
  EXPECT_LT(host_open_write(dir.path + "link"), 0);
  EXPECT_FALSE(host_file_exists(elsewhere.path + "target"));
  // A FIFO that no one reads: refused at once instead of waiting for a reader.
  ASSERT_EQ(mkfifo((dir.path + "fifo").c_str(), 0600), 0);
  EXPECT_LT(host_open_write(dir.path + "fifo"), 0);
  // A link to an existing file is written through, and a new name is created.
  write_file(elsewhere.path + "kept", "old");
  ASSERT_EQ(symlink((elsewhere.path + "kept").c_str(), (dir.path + "live").c_str()), 0);
  for (const char* name : {"live", "new"}) {
    SCOPED_TRACE(name);
    int fd = host_open_write(dir.path + name);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(host_write_all(fd, "new", 3));
    EXPECT_TRUE(host_close(fd));
    EXPECT_EQ(read_file(dir.path + name), "new");
  }
}

TEST(Platform, ShellRunsAndQuotes) {
  EXPECT_EQ(host_run_shell("exit 3"), 3);
  EXPECT_EQ(host_run_shell("true"), 0);
  EXPECT_EQ(host_run_shell("kill -TERM $$"), 128 + 15);
  ScopedTempDir dir;
  const std::string weird = dir.path + "a'b $(touch x) `y`;\"z\"";
  write_file(weird, "content");
  EXPECT_EQ(host_run_shell("test -f " + shell_quote(weird) + " && ! test -e x"), 0);
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(host_run_shell(std::string(4 * 1024 * 1024, ' ') + "true"), -1);  // too long to start
}

TEST(Platform, ProgramPathAndCurrentDirectory) {
  std::string self = host_program_path("ignored");
  EXPECT_EQ(self.front(), '/');
  EXPECT_NE(self.find("unit_tests"), std::string::npos);
  auto cwd = host_current_dir();
  ASSERT_TRUE(cwd.has_value());
  EXPECT_EQ(cwd->front(), '/');
  EXPECT_FALSE(host_getenv("MDF_SURELY_NOT_SET_1234").has_value());
}

TEST(Platform, ShiftJisCodesets) {
  struct Case {
    const char* codeset;
    bool sjis;
  };
  const std::vector<Case> cases = {
      {"SHIFT_JIS", true}, {"shift_jis", true}, {"SJIS", true},         {"CP932", true},
      {"WINDOWS-31J", true}, {"Shift-JIS", true}, {"UTF-8", false},     {"ANSI_X3.4-1968", false},
      {"EUC-JP", false},   {"SJIS ", false},      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(codeset_is_sjis(c.codeset), c.sjis);
  }
}

TEST(Platform, LocaleCodeset) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    std::optional<std::string> codeset;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {nullptr, nullptr, "C", "ANSI_X3.4-1968"},
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},  // no locale set: the C locale
      {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},    // LC_ALL first
      {nullptr, "C.UTF-8", "C", "UTF-8"},              // then LC_CTYPE
      {"", "C.UTF-8", "C", "UTF-8"},                   // an empty LC_ALL does not count
      {nullptr, nullptr, "xx_YY.UTF-8", std::nullopt}, // a locale the host does not know
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = host_getenv(names[i]);
  auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    set("LC_ALL", c.lc_all);
    set("LC_CTYPE", c.lc_ctype);
    set("LANG", c.lang);
    EXPECT_EQ(host_locale_codeset(), c.codeset);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");  // byte comparisons stay those of "C"
  }
  for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

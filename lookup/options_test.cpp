/*
 * Checks how one run gets its settings: the program directory from a path, the switches and the
 * keyword count, the temporary directory from the environment, and the aliases from their text.
 * Each test walks a table of cases, and SCOPED_TRACE puts the case at hand into a failure report.
 * The settings and the alias list are global state, so a case has to start from a fresh Options or
 * an emptied list, or it would see what the case before it left behind. The tests of the switches,
 * the keywords and the temporary directory also end by putting the default settings back for
 * whichever test runs next.
 */
#include "lookup/options.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <vector>

#include "common/test_util.h"
#include "lookup/alias.h"

TEST(Options, ProgramDirectory) {
  struct Case {
    std::string path, expected;
  };
  // The result keeps its closing separator, so a file name can be appended as it stands. The last
  // separator of either kind counts: "a\\b/c" is cut after the '/', not after the earlier
  // backslash.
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

TEST(Options, Switches) {
  constexpr LookupMode kPage = LookupMode::kPage, kList = LookupMode::kList, kText = LookupMode::kText;
  struct Case {
    std::vector<const char*> args;
    int keywords;
    LookupMode mode;
    bool fold, dir_only, direct;
    const char* manual_dir;
  };
  // Switch letters work in either case and add up over several groups. Of c and i the later one
  // wins: "-KIC" ends with folding off, "-ci" with folding on. The letter l takes the rest of its
  // own group only, so in "-l dir a" the directory is empty and "dir" counts as a keyword. A bad
  // switch makes the count 0 even after a good keyword, as in "a -x".
  const std::vector<Case> cases = {
      {{"varek", "printf"}, 1, kPage, true, false, false, nullptr},
      {{"varek", "-KIC", "a", "b"}, 2, kList, false, false, false, nullptr},
      {{"varek", "/k", "-ci", "a"}, 1, kList, true, false, false, nullptr},
      {{"varek", "-lman", "a"}, 1, kPage, true, true, false, "man"},
      {{"varek", "-klcx", "a"}, 1, kList, true, true, false, "cx"},  // letters after l are its directory
      {{"varek", "-l", "dir", "a"}, 2, kPage, true, true, false, ""},
      {{"varek", "-", "a"}, 1, kPage, true, false, true, nullptr},
      {{"varek", "/"}, 0, kPage, true, false, true, nullptr},
      {{"varek", "-k"}, 0, kList, true, false, false, nullptr},
      {{"varek", "a", "-x"}, 0, kPage, true, false, false, nullptr},
      {{"varek", "-k-", "a"}, 0, kList, true, false, false, nullptr},
      {{"varek", ""}, 1, kPage, true, false, false, nullptr},
      {{"varek", "-t", "a"}, 1, kText, true, false, false, nullptr},
      {{"varek", "-kt", "a"}, 1, kText, true, false, false, nullptr},  // of k and t the later wins
      {{"varek", "-T", "-k", "a"}, 1, kList, true, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "");
    options = Options{};
    EXPECT_EQ(parse_options(static_cast<int>(c.args.size()), c.args.data()), c.keywords);
    // A count of 0 means that the usage is to be shown, so the settings columns of those rows are
    // not compared.
    if (c.keywords == 0) continue;
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.fold_case, c.fold);
    EXPECT_EQ(options.manual_dir_only, c.dir_only);
    EXPECT_EQ(options.direct_output, c.direct);
    // A null manual_dir in the table expects the setting to be absent, which differs from the
    // empty directory that a bare "-l" gives.
    if (c.manual_dir)
      EXPECT_EQ(options.manual_dir, std::optional<std::string>(c.manual_dir));
    else
      EXPECT_FALSE(options.manual_dir.has_value());
  }
  options = Options{};
}

// The driver looks up exactly the arguments that parse_options counts.
TEST(Options, KeywordArguments) {
  // Ties is_keyword_argument to parse_options. The extra argument "b" is a keyword in every case,
  // so the expected count is 2 when the tested argument is one too, else 1, and never the 0 of a
  // usage error.
  struct Case {
    const char* arg;
    bool keyword;
  };
  const std::vector<Case> cases = {
      {"", true},    {"a", true},   {"a-", true},  {"\x83\x41", true}, {":x", true},
      {"-", false},  {"/", false},  {"-k", false}, {"/K", false},   {"-lman", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(is_keyword_argument(c.arg), c.keyword);
    const char* argv[] = {"varek", c.arg, "b"};
    EXPECT_EQ(parse_options(3, argv), c.keyword ? 2 : 1);
  }
  options = Options{};
}

TEST(Options, TemporaryDirectory) {
  struct Case {
    // A null pointer stands for a variable that is not set. That is not the same as an empty one:
    // an empty TMP still wins over TEMP.
    const char *tmp, *temp, *tmpdir;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/var/tmp/", "/x", "/y", "/var/tmp"},  // TMP first, one trailing '/' less
      {nullptr, "/x//", "/y", "/x/"},         // then TEMP, still only one '/' less
      {"", "/x", "/y", ""},                   // set but empty: used as it stands
      {"/", nullptr, nullptr, ""},            // the root
      {nullptr, nullptr, "/y/", "/y"},        // then TMPDIR
      {nullptr, nullptr, "", "/tmp"},         // an empty TMPDIR does not count
      {nullptr, nullptr, nullptr, "/tmp"},
  };
  const char* outer = getenv("TMPDIR");
  // The value is copied because the text that getenv points to may change once the environment is
  // modified. Later, outer only tells whether TMPDIR was set at all.
  const std::string saved = outer ? outer : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tmp ? c.tmp : "-") + " " + (c.temp ? c.temp : "-") + " " + (c.tmpdir ? c.tmpdir : "-"));
    set_env("TMP", c.tmp);
    set_env("TEMP", c.temp);
    set_env("TMPDIR", c.tmpdir);
    read_environment();
    EXPECT_EQ(options.temp_dir, c.expected);
  }
  unsetenv("TMP");
  unsetenv("TEMP");
  set_env("TMPDIR", outer ? saved.c_str() : nullptr);
  options = Options{};
}

namespace {

// Releases the alias records of a test; at run time they live until the process ends.
void clear_aliases() {
  // The head moves on before the record is deleted, as its next pointer can't be read afterwards.
  // The list ends up empty, ready for another parse.
  while (Alias* a = alias_list) {
    alias_list = a->next;
    delete a;
  }
}

}  // namespace

TEST(Alias, ParseAndFind) {
  struct Case {
    const char* value;
    std::vector<std::pair<std::string, std::string>> aliases;
  };
  // Parsing stops at the first entry without a ':' or with an empty name or manual, and keeps
  // those before it: "a:b,x:,c:d" gives only a. A name runs up to the first ':' and may hold
  // commas, so "a:b,,c:d" has a second alias named ",c". A manual runs up to the next comma and
  // may hold a ':'. Blanks are kept.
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
    clear_aliases();
    parse_aliases(c.value);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Alias* a = alias_list; a; a = a->next) got.emplace_back(a->name, a->manual);
    EXPECT_EQ(got, c.aliases);
  }
  clear_aliases();
  // The names a and A are both in the list, but a search ignores case and takes the first match,
  // so "A" finds "one". A name has to match over its whole length: neither "li" nor "libs" finds
  // "lib".
  parse_aliases("lib:CLIB,a:one,A:two");
  struct Lookup {
    const char* name;
    const char* manual;
  };
  for (const Lookup& l : std::vector<Lookup>{{"lib", "CLIB"}, {"LIB", "CLIB"}, {"Lib", "CLIB"}, {"a", "one"},
                                             {"A", "one"}, {"li", nullptr}, {"libs", nullptr}, {"", nullptr}}) {
    SCOPED_TRACE(l.name);
    const std::string* m = find_alias(l.name);
    if (l.manual)
      EXPECT_EQ(m ? *m : "(none)", l.manual);
    else
      EXPECT_EQ(m, nullptr);
  }
  clear_aliases();
}

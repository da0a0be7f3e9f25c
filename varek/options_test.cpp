#include "varek/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/test_util.h"
#include "varek/messages.h"

TEST(Options, Switches) {
  // A row names the fields that differ from a plain run's.
  struct Case {
    std::vector<const char*> args;
    std::optional<std::vector<std::string_view>> keywords;  // nothing: the usage
    LookupMode mode = LookupMode::kPage;
    bool fold = true;
    bool dir_only = false;
    bool direct = false;
    const char* manual_dir = nullptr;
    bool all = false;
    Request request = Request::kLookUp;
    bool manuals = false;
  };
  using Keywords = std::vector<std::string_view>;
  const std::vector<Case> cases = {
      {.args = {"varek", "printf"}, .keywords = Keywords{"printf"}},
      {.args = {"varek", "-KIC", "a", "b"}, .keywords = Keywords{"a", "b"}, .mode = LookupMode::kList, .fold = false},
      {.args = {"varek", "/k", "-ci", "a"}, .keywords = Keywords{"a"}, .mode = LookupMode::kList},
      {.args = {"varek", "-lman", "a"}, .keywords = Keywords{"a"}, .dir_only = true, .manual_dir = "man"},
      // the letters after l are its directory
      {.args = {"varek", "-klcx", "a"}, .keywords = Keywords{"a"}, .mode = LookupMode::kList, .dir_only = true, .manual_dir = "cx"},
      {.args = {"varek", "-l", "dir", "a"}, .keywords = Keywords{"dir", "a"}, .dir_only = true, .manual_dir = ""},
      {.args = {"varek", "-", "a"}, .keywords = Keywords{"a"}, .direct = true},
      {.args = {"varek", "/"}, .keywords = Keywords{}, .direct = true},
      {.args = {"varek", "-k"}, .keywords = Keywords{}, .mode = LookupMode::kList},
      {.args = {"varek", "a", "-x"}, .keywords = std::nullopt},
      {.args = {"varek", "-k-", "a"}, .keywords = std::nullopt},
      {.args = {"varek", ""}, .keywords = Keywords{""}},
      {.args = {"varek", "-A", "x"}, .keywords = Keywords{"x"}, .all = true},
      {.args = {"varek", "/ka", "x"}, .keywords = Keywords{"x"}, .mode = LookupMode::kList, .all = true},
      // --help and --version end the parse where they stand; the first of them wins
      {.args = {"varek", "a", "--help", "-x"}, .keywords = Keywords{"a"}, .request = Request::kHelp},
      {.args = {"varek", "--version", "--help"}, .keywords = Keywords{}, .request = Request::kVersion},
      {.args = {"varek", "-x", "--help"}, .keywords = std::nullopt},
      {.args = {"varek", "--manuals", "-c", "x"}, .keywords = Keywords{"x"}, .fold = false, .manuals = true},
      // only the exact lower-case forms; anything else is a group with the letter '-'
      {.args = {"varek", "--HELP"}, .keywords = std::nullopt},
      {.args = {"varek", "--help=x"}, .keywords = std::nullopt},
      {.args = {"varek", "--manual"}, .keywords = std::nullopt},
      {.args = {"varek", "//help"}, .keywords = std::nullopt},
      {.args = {"varek", "--"}, .keywords = std::nullopt},
      {.args = {"varek", "-t", "a"}, .keywords = Keywords{"a"}, .mode = LookupMode::kText},
      // of k and t the later letter wins
      {.args = {"varek", "-kt", "a"}, .keywords = Keywords{"a"}, .mode = LookupMode::kText},
      {.args = {"varek", "-T", "-k", "a"}, .keywords = Keywords{"a"}, .mode = LookupMode::kList},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const char* a : c.args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    Options options;
    const auto keywords = parse_options(static_cast<int>(c.args.size()), c.args.data(), options);
    EXPECT_EQ(keywords, c.keywords);
    if (!c.keywords) continue;
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.fold_case, c.fold);
    EXPECT_EQ(options.where.manual_dir_only, c.dir_only);
    EXPECT_EQ(options.direct_output, c.direct);
    EXPECT_EQ(options.all_entries, c.all);
    EXPECT_EQ(options.request, c.request);
    EXPECT_EQ(options.list_manuals, c.manuals);
    if (c.manual_dir)
      EXPECT_EQ(options.where.manual_dir, std::optional<std::string>(c.manual_dir));
    else
      EXPECT_FALSE(options.where.manual_dir.has_value());
  }
}

// What parse_options says of a command line that calls for the usage, and the line a person
// reads before it.
TEST(Options, UsageErrors) {
  struct Case {
    std::vector<const char*> args;
    UsageFault fault;
    const char* text;
  };
  // The letter is reported as typed, not lower-cased: "-KaH" passes K and a, then names 'H'. For
  // the byte 0x83 the text leaves the letter out and shows just the argument. The hint about the
  // blank needs a group led by '/' directly after the bare -l: in "-l", "a", "/dir" the keyword
  // between them ends that state, and 'd' is an unknown letter again.
  const std::vector<Case> cases = {
      {{"varek", "-x", "strcpy"}, UsageFault::kUnknownLetter, "Unknown switch letter 'x' in '-x'.\n"},
      {{"varek", "a", "-KaH"}, UsageFault::kUnknownLetter, "Unknown switch letter 'H' in '-KaH'.\n"},
      {{"varek", "/usr/share", "a"}, UsageFault::kUnknownLetter, "Unknown switch letter 'u' in '/usr/share'.\n"},
      {{"varek", "-\x83\x41", "a"}, UsageFault::kUnknownLetter, "Unknown switch letter in '-\x83\x41'.\n"},
      {{"varek", "-k-", "a"}, UsageFault::kUnknownLetter, "Unknown switch letter '-' in '-k-'.\n"},
      {{"varek", "--manual"}, UsageFault::kUnknownOption, "Unknown option '--manual'.\n"},
      {{"varek", "--"}, UsageFault::kUnknownOption, "Unknown option '--'.\n"},
      // a blank after -l: its directory is read as switch letters
      {{"varek", "-l", "/dir", "a"}, UsageFault::kBlankAfterL, "-l takes its directory without a blank: '-l/dir'.\n"},
      {{"varek", "-kl", "/dir", "a"}, UsageFault::kBlankAfterL, "-l takes its directory without a blank: '-l/dir'.\n"},
      {{"varek", "-l", "-x", "a"}, UsageFault::kUnknownLetter, "Unknown switch letter 'x' in '-x'.\n"},
      {{"varek", "-l", "a", "/dir"}, UsageFault::kUnknownLetter, "Unknown switch letter 'd' in '/dir'.\n"},
      // a path after --manuals
      {{"varek", "--manuals", "/usr/share/varek"}, UsageFault::kNotManualName,
       "'/usr/share/varek' is no manual name: after --manuals, give a directory as '-l/usr/share/varek'.\n"},
      {{"varek", "--manuals", "-x"}, UsageFault::kUnknownLetter, "Unknown switch letter 'x' in '-x'.\n"},
      {{"varek", "--manuals", "--all"}, UsageFault::kUnknownOption, "Unknown option '--all'.\n"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const char* a : c.args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    Options options;
    EXPECT_FALSE(parse_options(static_cast<int>(c.args.size()), c.args.data(), options));
    // The fault is checked apart from the text because the words alone do not show which one was
    // chosen.
    EXPECT_EQ(options.usage.fault, c.fault);
    EXPECT_EQ(usage_error_text(options.usage), c.text);
  }
  // parse_options does not report a missing keyword itself, it returns an empty list, so this
  // error is built by hand.
  EXPECT_EQ(usage_error_text(UsageError{UsageFault::kNoKeyword, "", 0}), "No keyword given.\n");
  // A default error has the fault kNone and gives no line at all.
  EXPECT_EQ(usage_error_text(UsageError{}), "");
}

// Which arguments are keywords, each beside another keyword.
TEST(Options, KeywordArguments) {
  struct Case {
    const char* arg;
    bool keyword;
  };
  // Just the first byte decides: "a-" is a keyword in spite of its '-', and so is an argument that
  // begins with a byte outside ASCII.
  const std::vector<Case> cases = {
      {"", true},    {"a", true},   {"a-", true},  {"\x83\x41", true}, {":x", true},
      {"-", false},  {"/", false},  {"-k", false}, {"/K", false},   {"-lman", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // The "b" behind the argument shows that no switch takes the next argument for itself, not
    // even one with -l.
    const char* argv[] = {"varek", c.arg, "b"};
    Options options;
    const std::vector<std::string_view> expected =
        c.keyword ? std::vector<std::string_view>{c.arg, "b"} : std::vector<std::string_view>{"b"};
    EXPECT_EQ(parse_options(3, argv, options), std::optional(expected));
  }
}

TEST(Options, TemporaryDirectory) {
  struct Case {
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
  const std::string saved = outer ? outer : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tmp ? c.tmp : "-") + " " + (c.temp ? c.temp : "-") + " " + (c.tmpdir ? c.tmpdir : "-"));
    set_env("TMP", c.tmp);
    set_env("TEMP", c.temp);
    set_env("TMPDIR", c.tmpdir);
    Options options;
    read_environment(options, "varek");
    EXPECT_EQ(options.temp_dir, c.expected);
  }
  unsetenv("TMP");
  unsetenv("TEMP");
  set_env("TMPDIR", outer ? saved.c_str() : nullptr);
}

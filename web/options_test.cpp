#include "web/options.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WebOptions, TheDirectoryInEachOfItsForms) {
  struct Case {
    std::vector<const char*> args;
    std::string dir;  // the manual directory taken, "" for none
    std::string error;
  };
  const Case cases[] = {
      {{"-l", "/m"}, "/m", ""},
      {{"-l/m"}, "/m", ""},
      {{"--manual-dir=/m"}, "/m", ""},
      {{"--manual-dir", "/m"}, "/m", ""},
      // The directory given last counts, as for any repeated option.
      {{"-l", "/a", "-l/b"}, "/b", ""},
      // A directory that begins with '-' after -l is still the directory.
      {{"-l", "-x"}, "-x", ""},
      {{"-l", "/m", "--listen", "127.0.0.1:0"}, "/m", ""},
      {{"-l"}, "", "-l needs a directory"},
      {{"-l", ""}, "", "-l needs a directory"},
      {{"--manual-dir"}, "", "--manual-dir needs a directory"},
      {{"--manual-dir="}, "", "--manual-dir= needs a directory"},
      {{"--manual-dirx=/m"}, "", "unknown argument '--manual-dirx=/m'"},
      {{"/m"}, "", "unknown argument '/m'"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"varek-web"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "");
    WebOptions options;
    EXPECT_EQ(parse_web_options(static_cast<int>(argv.size()), argv.data(), options), c.error);
    if (c.error.empty()) {
      ASSERT_TRUE(options.manual_dir.has_value());
      EXPECT_EQ(*options.manual_dir, c.dir);
    }
  }
}

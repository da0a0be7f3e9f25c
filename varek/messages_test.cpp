#include "varek/hints.h"
#include "varek/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Hints, Texts) {
  EXPECT_EQ(did_you_mean_text({}), "");
  EXPECT_EQ(did_you_mean_text({"strcpy", "strncpy"}), "Did you mean: strcpy, strncpy?\n");
  EXPECT_EQ(no_index_file_text({"", "/usr/share/varek/"}), "No index file found in '.', '/usr/share/varek/'.\n");
  EXPECT_EQ(no_index_file_text({}), "No index file found: no directory to search.\n");
  EXPECT_EQ(no_manual_text("nosuch", "", {"TARVIC", "GRAFIX"}),
            "No manual matches 'nosuch'; the manuals are TARVIC, GRAFIX.\n");
  EXPECT_EQ(no_manual_text("tv", "tarvik", {"TARVIC"}),
            "No manual matches 'tv' (aliased to 'tarvik'); the manuals are TARVIC.\n");
  // Many manuals: the first ones named, the others counted.
  std::vector<std::string> many;
  for (size_t i = 0; i < kMaxManualsNamed + 2; ++i) many.push_back(std::string(1, static_cast<char>('A' + i)));
  EXPECT_EQ(no_manual_text("x", "", many), "No manual matches 'x'; the manuals are A, B, C, D, E, F, G, H, I, J and 2 more.\n");
}

}  // namespace

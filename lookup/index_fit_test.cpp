/*
 * Runs each lookup twice over the same manual and index, first without and then with the index
 * checks, and compares what the two receivers recorded. Every case rewrites the index with its own
 * entry offset and sets both modification times, so the age and the position can be wrong
 * separately or together. The plain run must give no notices; the checked run must give the
 * expected kinds in order, with the same hits, output and messages.
 */
#include "lookup/index_fit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "lookup/search.h"
#include "lookup/test_receiver.h"

namespace {

// Sets the modification time of |path| to |seconds| since 1970.
void set_time(const std::string& path, time_t seconds) {
  // The first element is the access time and the second the modification time, which is the one
  // the age check compares. Nanoseconds are zero, so equal seconds make equal times.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A lookup of "alpha" with index files checked or not: the notices and the page, as the same
// lookup without checks prints it.
TEST(IndexFit, NoticesBesideThePage) {
  ScopedTempDir dir;
  // The first line takes 6 bytes, so offset 6 follows the LF at byte 5 and fits, while offset 3
  // follows the 'M' at byte 2 and does not. For offset 999 there is no byte 998 to read, so the
  // position check stays silent.
  const std::string manual = "NAME\r\n    alpha - first\r\nNAME\r\n    beta - second\r\n";
  write_file(dir.path + "M.MAN", manual);
  struct Case {
    const char* title;
    int64_t offset;           // of the entry alpha
    time_t index_time;        // the manual's is 1000
    LookupMode mode;
    std::vector<ProblemKind> notices;
  };
  // The age check needs a strictly newer manual, so 1000 against 1000 gives nothing. When both
  // faults are present, the age notice comes first.
  const std::vector<Case> cases = {
      {"fits", 0, 2000, LookupMode::kPage, {}},
      {"fits, after a CR LF", 6, 2000, LookupMode::kPage, {}},
      {"the manual is newer", 0, 500, LookupMode::kPage, {ProblemKind::kIndexStale}},
      {"of the same time", 0, 1000, LookupMode::kPage, {}},
      {"an entry inside a line", 3, 2000, LookupMode::kPage, {ProblemKind::kEntryInLine}},
      {"both", 3, 500, LookupMode::kPage, {ProblemKind::kIndexStale, ProblemKind::kEntryInLine}},
      {"text mode: the age alone", 3, 500, LookupMode::kText, {ProblemKind::kIndexStale}},
      {"listing mode: nothing", 3, 500, LookupMode::kList, {}},
      {"past the end: the page reports it", 999, 2000, LookupMode::kPage, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    write_file(dir.path + "M.MDF", "M.MAN\r\n# SKIP DATA\r\n# INDEX LIST\r\n" + std::to_string(c.offset) +
                                       " 2 : alpha - first\r\n");
    // The times are set after the index is written, since writing it would replace its
    // modification time with the present one.
    set_time(dir.path + "M.MAN", 1000);
    set_time(dir.path + "M.MDF", c.index_time);
    const LookupQuery query{c.mode, false};
    RecordingReceiver plain, checked;
    plain.list_entries = checked.list_entries = c.mode != LookupMode::kPage;
    LookupContext ctx;
    ctx.manual_dir = dir.path;
    ctx.manual_dir_only = true;
    const std::string keyword = c.mode == LookupMode::kText ? "a" : "alpha";
    const int plain_hits = find_keyword(ctx, query, "*.MDF", keyword, plain);
    ctx.check_index = true;
    const int checked_hits = find_keyword(ctx, query, "*.MDF", keyword, checked);
    EXPECT_TRUE(plain.notices.empty());
    std::vector<ProblemKind> kinds;
    for (const Problem& notice : checked.notices) {
      kinds.push_back(notice.kind);
      EXPECT_EQ(notice.path, dir.path + "M.MDF");
      EXPECT_TRUE(notice.text.ends_with(": run mkmdf\n")) << notice.text;
    }
    EXPECT_EQ(kinds, c.notices);
    EXPECT_EQ(checked_hits, plain_hits);
    EXPECT_EQ(checked.output, plain.output);
    EXPECT_EQ(checked.messages, plain.messages);
  }
}

}  // namespace

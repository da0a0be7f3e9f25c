// The core's calls over real index files, asserted on what they hand back.
#include "lookup/lookup.h"
#include "lookup/index_header.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

// Everything a lookup hands over, each as one line in the order it came.
struct EventLog final : LookupReceiver {
  std::vector<std::string> events;
  int stop_after = -1;  // end the lookup after this many entries; -1: never
  int entries = 0;

  bool entry(const FoundEntry& found) override {
    events.push_back("entry " + found.file->path + std::string(found.names) + "@" +
                     std::to_string(found.offset) + "+" + std::to_string(found.line_count));
    // Entries are counted only when a limit is set. With stop_after 1 the first entry raises the
    // count to 1, which is not below 1, so the lookup ends there.
    return stop_after < 0 || ++entries < stop_after;
  }
  void page_text(std::string_view bytes) override { events.push_back("text " + std::string(bytes)); }
  void problem(const Problem& p) override {
    // The kind is logged as its number, so reordering ProblemKind changes the expected strings
    // below.
    events.push_back("problem " + std::to_string(static_cast<int>(p.kind)) + " " + p.path + " " + p.text);
  }
  void manual(const ManualSummary& s) override {
    events.push_back("manual " + s.file.path + " " + s.file.title + " " + std::to_string(s.lines) + " " +
                     manual_notes(s));
  }
};

// "HEAD" is a skip text here: lines of the manual that begin with it are dropped from a page.
const std::string kHead = "A.MAN\r\n# SKIP DATA\r\nHEAD\r\n# INDEX LIST\r\n";

// A directory with A.MDF over A.MAN and B.MDF over a manual that does not exist.
struct Manuals {
  ScopedTempDir dir;
  LookupContext ctx;
  Manuals() {
    // With CR LF line ends "one" starts at byte 6, "two" at 11 and "three" at 16. The index
    // offsets 6 and 11 depend on this, so a change to the text must be carried into them.
    write_file(dir.path + "A.MAN", "HEAD\r\none\r\ntwo\r\nthree\r\n");
    write_file(dir.path + "A.MDF", kHead +
                                       "      6    2 : one two - first\r\n"
                                       "     11    2 : two - second\r\n");
    // The index itself is well formed; only the manual it names is absent, so its entry can be
    // found but its page cannot be read.
    write_file(dir.path + "B.MDF", "GONE.MAN\r\n# SKIP DATA\r\n# INDEX LIST\r\n      0    1 : two - lost\r\n");
    ctx.manual_dir = dir.path;
    ctx.manual_dir_only = true;
  }
};

}  // namespace

TEST(FindKeyword, HandsOverEntriesTextAndProblemsInOrder) {
  Manuals m;
  const std::string& d = m.dir.path;
  EventLog log;
  // Without the all-entries flag a file yields its first match alone, so A.MDF gives "one two" and
  // not its second entry "two".
  const int hits = find_keyword(m.ctx, {LookupMode::kPage, false}, "*.MDF", "two", log);
  EXPECT_EQ(hits, 1);  // B's hit is dropped with the faulty file
  // An entry is handed over before its page is read, which is why B's entry appears although its
  // hit is not counted. The unreadable manual is then reported first, and the index file that
  // named it second.
  const std::vector<std::string> want = {
      "entry " + d + "A.MDF one two @6+2",
      "text one\n",
      "text two\n",
      "text \n",
      "entry " + d + "B.MDF two @0+1",
      "problem 3 " + d + "GONE.MAN Can't open manual file '" + d + "GONE.MAN'\n",
      "problem 2 " + d + "B.MDF Index data error in '" + d + "B.MDF'.\n",
  };
  EXPECT_EQ(log.events, want);
}

TEST(FindKeyword, EveryModeAndTheReceiversStop) {
  Manuals m;
  const std::string& d = m.dir.path;
  struct Case {
    LookupQuery query;
    std::string keyword;
    int stop_after;
    int hits;
    std::vector<std::string> entries;  // the entry events alone
    const char* why;
  };
  // The hits can be fewer than the entry events: with "TWO" three entries are handed over, but B's
  // is taken back when its manual fails to open. In text mode the two lines from byte 6 are "one"
  // and "two", so only the entry at byte 11, whose lines are "two" and "three", is handed over.
  const std::vector<Case> cases = {
      {{LookupMode::kList, false}, "^two", -1, 3,
       {"entry " + d + "A.MDF one two @0+0", "entry " + d + "A.MDF two @0+0", "entry " + d + "B.MDF two @0+0"},
       "listing: names or description, no numbers read, the missing manual does not matter"},
      {{LookupMode::kList, false}, "two", 1, 1, {"entry " + d + "A.MDF one two @0+0"},
       "the receiver ends the lookup after its first entry"},
      {{LookupMode::kPage, true}, "TWO", -1, 2,
       {"entry " + d + "A.MDF one two @6+2", "entry " + d + "A.MDF two @11+2", "entry " + d + "B.MDF two @0+1"},
       "-a: every entry of each file, letters folded"},
      {{LookupMode::kText, false}, "three", -1, 1, {"entry " + d + "A.MDF two @11+2"},
       "text mode: the printed text holds it; B cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EventLog log;
    log.stop_after = c.stop_after;
    EXPECT_EQ(find_keyword(m.ctx, c.query, "*.MDF", c.keyword, log),
              c.hits);
    std::vector<std::string> entries;
    // Searching backwards from position 0 makes this a prefix test, which drops the text and
    // problem events.
    for (const std::string& e : log.events)
      if (e.rfind("entry ", 0) == 0) entries.push_back(e);
    EXPECT_EQ(entries, c.entries);
  }
}

TEST(SurveyManuals, SummarizesEachFileOnce) {
  Manuals m;
  const std::string& d = m.dir.path;
  // An empty index has no title, hence the two spaces in its expected line.
  write_file(d + "C.MDF", "");
  // The line without separators still counts, so D.MDF reports 2 lines along with the data error.
  // Its manual A.MAN exists, so that is not what is noted.
  write_file(d + "D.MDF", kHead + "      0    1 : x - y\r\nno separators\r\n");
  // A manual text newer than its index.
  write_file(d + "E.MAN", "text\r\n");
  // This head has no skip section, and the survey still accepts it.
  write_file(d + "E.MDF", "E.MAN\r\n# INDEX LIST\r\n      0    1 : e - text\r\n");
  // The index is set back to 2001 after it is written, while E.MAN keeps the time of its writing
  // just now, so the manual is the newer one.
  struct utimbuf old_time = {1000000000, 1000000000};
  ASSERT_EQ(utime((d + "E.MDF").c_str(), &old_time), 0);
  EventLog log;
  // A.MDF matches both patterns but is summarized and counted once, which gives 5 for the files A
  // to E.
  EXPECT_EQ(survey_manuals(m.ctx, {"*.MDF", "A*.MDF"}, log), 5);
  const std::vector<std::string> want = {
      "manual " + d + "A.MDF A.MAN 2 ",
      "manual " + d + "B.MDF GONE.MAN 1 manual not found",
      "manual " + d + "C.MDF  0 index data error",
      "manual " + d + "D.MDF A.MAN 2 index data error",
      "manual " + d + "E.MDF E.MAN 1 index older than the manual: run mkmdf",
  };
  EXPECT_EQ(log.events, want);
}

TEST(IndexHead, TitleAndListFromAFile) {
  ScopedTempDir dir;
  struct Case {
    std::string file;
    HeadRead read;
    std::string title;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"X.MAN \t\r\nfree\r\n# INDEX LIST  \r\n", HeadRead::kListed, "X.MAN", "trailing blanks trimmed"},
      {"X.MAN\r\n# SKIP DATA\r\n", HeadRead::kNoList, "X.MAN", "no list"},
      {"", HeadRead::kEmpty, "", "an empty file"},
      {"# INDEX LIST\r\n# INDEX LIST\r\n", HeadRead::kListed, "# INDEX LIST", "the title line is never the marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_file(dir.path + "X.MDF", c.file);
    TextReader r;
    ASSERT_TRUE(reader_open(r, dir.path + "X.MDF"));
    // The title starts afresh in each round because an empty file returns before it is assigned; a
    // shared string would still hold the previous case's title.
    std::string title;
    EXPECT_EQ(read_index_head(r, title), c.read);
    EXPECT_EQ(title, c.title);
    reader_close(r);
  }
}

// A page lookup without -a that counts the rest: the entries -a would add, per file, handed over
// after the file's scan; nothing for a file whose first page fails or whose rest is faulty, and
// what is handed over otherwise is that of a lookup that does not count.
TEST(FindKeyword, CountsTheEntriesAfterTheFirst) {
  Manuals m;
  const std::string& d = m.dir.path;
  write_file(d + "C.MAN", "HEAD\r\none\r\ntwo\r\nthree\r\n");
  write_file(d + "C.MDF", "C.MAN\r\n# SKIP DATA\r\n# INDEX LIST\r\n"
                          "      6    1 : two - a\r\n     11    1 : two - b\r\nmalformed\r\n");
  struct Counts final : LookupReceiver {
    std::vector<std::string> events;
    bool entry(const FoundEntry& found) override {
      events.push_back("entry " + found.file->path + "@" + std::to_string(found.offset));
      return true;
    }
    void problem(const Problem& p) override { events.push_back("problem " + p.path); }
    void more_entries(const IndexFileInfo& file, int count) override {
      events.push_back("more " + file.path + " " + std::to_string(count));
    }
  };
  struct Case {
    std::string keyword;
    bool fold;
    std::vector<std::string> events;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"two", true,
       {"entry " + d + "A.MDF@6", "more " + d + "A.MDF 1", "entry " + d + "B.MDF@0", "problem " + d + "GONE.MAN",
        "problem " + d + "B.MDF", "entry " + d + "C.MDF@6"},
       "A: one more; B: its page fails; C: a malformed line after the first ends the count unsaid"},
      // C's malformed line is met where the entry is not found first, counting or not.
      {"TWO", false, {"problem " + d + "C.MDF"}, "without folding, the names' letter case"},
      {"one", true, {"entry " + d + "A.MDF@6", "problem " + d + "C.MDF"}, "one entry: nothing more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m.ctx.fold_case = c.fold;
    LookupQuery query{LookupMode::kPage, false};
    query.count_more = true;
    Counts counted;
    find_keyword(m.ctx, query, "*.MDF", c.keyword, counted);
    EXPECT_EQ(counted.events, c.events);
    // A lookup that does not count hands over the same, save the counts.
    Counts plain;
    find_keyword(m.ctx, {LookupMode::kPage, false}, "*.MDF", c.keyword, plain);
    std::vector<std::string> want;
    for (const std::string& e : c.events)
      if (e.rfind("more ", 0) != 0) want.push_back(e);
    EXPECT_EQ(plain.events, want);
  }
}

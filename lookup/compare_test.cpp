// Two editions compared: the pairing of entries by their names, the section-by-section line
// diff, and the compared texts read from manuals laid out on pages of different lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "lookup/index_header.h"
#include "lookup/lookup.h"
#include "lookup/page.h"

namespace {

// Shift-JIS headings.
const std::string kName = "\x81\x79\x96\xBC\x91\x4F\x81\x7A";                 // 【名前】
const std::string kSynopsis = "\x81\x79\x8F\x91\x8E\xAE\x81\x7A";             // 【書式】
const std::string kReturn = "\x81\x79\x96\xDF\x82\xE8\x92\x6C\x81\x7A";       // 【戻り値】
const std::string kSeeAlso = "\x81\x79\x8E\x51\x8F\xC6\x81\x7A";              // 【参照】

// One entry of a generated edition: its index line's names and description, and its lines.
struct Entry {
  std::string names;
  std::string description;
  std::vector<std::string> lines;
};

// Writes the manual X.MAN and its index X.MDF into |dir|: pages of |page_lines| lines, each
// opened by the running header "HEAD" and closed by a blank line and its page number, as a
// printed manual stands; the index drops them as the builder's would.
void write_edition(const std::string& dir, const std::vector<Entry>& entries, int page_lines,
                   const std::string& line_end = "\r\n") {
  std::string man, mdf = "X.MAN\r\n# SKIP DATA\r\n$BLANK_ONLY\r\n$PAGE_NUMBER\r\nHEAD\r\n# INDEX LIST\r\n";
  int on_page = 0, page = 0;
  bool headed = false;  // the running header of the page is written already
  auto put = [&](const std::string& line) {
    if (on_page == 0 && !headed) man += "HEAD" + line_end;
    headed = false;
    man += line + line_end;
    if (++on_page == page_lines) {
      man += line_end + "            - " + std::to_string(++page) + " -" + line_end;
      on_page = 0;
    }
  };
  for (const Entry& e : entries) {
    // The first line of an entry stands at its offset: a page header before it belongs to no
    // entry.
    if (on_page == 0) {
      man += "HEAD" + line_end;
      headed = true;
    }
    const size_t start = man.size();
    for (const std::string& line : e.lines) put(line);
    int pieces = 0;
    for (size_t at = start; at < man.size(); ++at)
      if (man[at] == '\n') ++pieces;
    char head[32];
    snprintf(head, sizeof head, "%7zu %4d : ", start, pieces);
    mdf += head + e.names + " - " + e.description + "\r\n";
  }
  write_file(dir + "X.MAN", man);
  write_file(dir + "X.MDF", mdf);
}

// An ordinary entry of the tables: 【名前】, a synopsis, a description, a return value and a
// see-also section.
Entry entry(const std::string& name, const std::string& synopsis = "int f(void);", const std::string& ret = "0",
            const std::string& see = "g, h") {
  return {name, "does " + name,
          {kName, "  " + name + " - does " + name, kSynopsis, "  #include <x.h>", "  " + synopsis, "text",
           "  explains " + name, "  more of it", "  and more", "  and the end", kReturn, "  returns " + ret, kSeeAlso,
           "  " + see}};
}

// The catalog of the edition in |dir|.
std::shared_ptr<Catalog> edition(const std::string& dir) { return load_index_file(dir + "X.MDF"); }

// The changes that compare_texts hands over, as "names: @@ -a,b +c,d @@ heading" lines.
std::vector<std::string> changes(const Catalog& a, const Catalog& b, std::optional<Problem>* problem = nullptr) {
  const IndexComparison index = compare_indexes(a.manuals[0], b.manuals[0], {});
  std::vector<std::string> out;
  const std::optional<Problem> p = compare_texts(a.manuals[0], b.manuals[0], index.paired, [&](const EntryChange& c) {
    for (const DiffHunk& h : c.hunks)
      out.push_back(std::string(entry_first_name(b, {0, c.pair.new_entry})) + ": @@ -" + std::to_string(h.old_start) +
                    "," + std::to_string(h.old_count) + " +" + std::to_string(h.new_start) + "," +
                    std::to_string(h.new_count) + " @@ " + h.heading);
    return true;
  });
  if (problem) *problem = p;
  return out;
}

std::vector<std::string> lines_of(const DiffHunk& h) {
  std::vector<std::string> out;
  for (const DiffLine& l : h.lines) out.push_back(l.mark + l.text);
  return out;
}

}  // namespace

TEST(Compare, CouldDropLineLetsThroughOnlyWhatIsFilteredLineLetsThrough) {
  // Every line that is_filtered_line drops must be one could_drop_line may drop.
  SkipRules none, blank, number, both, texts;
  blank.blank_only = true;
  number.page_number = true;
  both.blank_only = both.page_number = true;
  ASSERT_TRUE(parse_skip_rules("X.MAN\n# SKIP DATA\n$BLANK_ONLY\nHEAD\n  indented\n# INDEX LIST\n", texts));
  const std::vector<std::string> lines = {
      "", " ", "\t \t", "\x81\x40", " \x81\x40 ", "\x81\x40- 3 -", "- 3 -", "   - 12 -  ", "-", "- x -", "HEAD",
      "HEADER", "  indented", "  indent", "text", "\x81\x79\x96\xBC\x91\x4F\x81\x7A", "\x83\x41- 1 -", "x- 1 -"};
  for (const SkipRules* rules : {&none, &blank, &number, &both, &texts})
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      if (is_filtered_line(*rules, line + "\n")) {
        EXPECT_TRUE(could_drop_line(*rules, line));
      }
    }
  TestRandom random{7};
  const std::string bytes = " \t-\x81\x40" "0HEAD1";
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    for (uint32_t n = random(8); n > 0; --n) line += bytes[random(static_cast<uint32_t>(bytes.size()))];
    for (const SkipRules* rules : {&none, &blank, &number, &both, &texts})
      if (is_filtered_line(*rules, line + "\n")) {
        ASSERT_TRUE(could_drop_line(*rules, line)) << line;
      }
  }
}

TEST(Compare, DiffHunksBySection) {
  const std::string head = kName + "\n  f - does f\n" + kSynopsis + "\n";
  struct Case {
    const char* why;
    std::string old_text, new_text;
    std::vector<std::string> titles;  // "@@ -a,b +c,d @@ heading" of each hunk
    std::vector<std::string> first_lines;  // the lines of the first hunk
  };
  const std::string body = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n";
  const std::vector<Case> cases = {
      {"a line changed: context stops at the section's heading and end", head + "one\ntwo\n" + kReturn + "\n0\n",
       head + "one\nTWO\n" + kReturn + "\n0\n", {"@@ -4,2 +4,2 @@ " + kSynopsis}, {" one", "-two", "+TWO"}},
      {"three lines of context, as diff -u", kSynopsis + "\n" + body, kSynopsis + "\n" + "a\nb\nc\nd\nE\nf\ng\nh\ni\nj\n",
       {"@@ -3,7 +3,7 @@ " + kSynopsis}, {" b", " c", " d", "-e", "+E", " f", " g", " h"}},
      {"changes more than six lines apart are two hunks", kSynopsis + "\n" + body + "k\nl\n",
       kSynopsis + "\n" + "A\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nL\n",
       {"@@ -2,4 +2,4 @@ " + kSynopsis, "@@ -10,4 +10,4 @@ " + kSynopsis}, {"-a", "+A", " b", " c", " d"}},
      {"changes six lines apart are one", kSynopsis + "\n" + body, kSynopsis + "\n" + "A\nb\nc\nd\ne\nf\ng\nH\ni\nj\n",
       {"@@ -2,10 +2,10 @@ " + kSynopsis}, {}},
      {"a line added at the end of a section", head + "one\n" + kReturn + "\n0\n",
       head + "one\ntwo\n" + kReturn + "\n0\n", {"@@ -4,1 +4,2 @@ " + kSynopsis}, {" one", "+two"}},
      {"a section added: its lines, heading and all", head + "one\n", head + "one\n" + kSeeAlso + "\n  g\n",
       {"@@ -4,0 +5,2 @@ " + kSeeAlso}, {"+" + kSeeAlso, "+  g"}},
      {"a section removed", head + "one\n" + kReturn + "\n0\n" + kSeeAlso + "\n  g\n", head + "one\n" + kSeeAlso + "\n  g\n",
       {"@@ -5,2 +4,0 @@ " + kReturn}, {"-" + kReturn, "-0"}},
      {"an entry without headings: one untitled section", "x\ny\n", "x\nz\n", {"@@ -1,2 +1,2 @@ "}, {" x", "-y", "+z"}},
      {"a section whose every line changed", kSynopsis + "\na\nb\n", kSynopsis + "\nc\nd\n", {"@@ -2,2 +2,2 @@ " + kSynopsis},
       {"-a", "-b", "+c", "+d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<DiffHunk> hunks = diff_entry_texts(c.old_text, c.new_text);
    std::vector<std::string> titles;
    for (const DiffHunk& h : hunks)
      titles.push_back("@@ -" + std::to_string(h.old_start) + "," + std::to_string(h.old_count) + " +" +
                       std::to_string(h.new_start) + "," + std::to_string(h.new_count) + " @@ " + h.heading);
    EXPECT_EQ(titles, c.titles);
    if (!c.first_lines.empty() && !hunks.empty()) {
      EXPECT_EQ(lines_of(hunks[0]), c.first_lines);
    }
  }
}

TEST(Compare, DiffOfManyLinesStaysBounded) {
  // Two sections of many lines that share none: more edits than the search looks for, shown as
  // all removed and all added, in one hunk.
  std::string a = kSynopsis + "\n", b = kSynopsis + "\n";
  for (size_t i = 0; i < kMaxDiffEdits; ++i) {
    a += "old " + std::to_string(i) + "\n";
    b += "new " + std::to_string(i) + "\n";
  }
  const std::vector<DiffHunk> hunks = diff_entry_texts(a, b);
  ASSERT_EQ(hunks.size(), 1u);
  EXPECT_EQ(hunks[0].old_count, static_cast<int32_t>(kMaxDiffEdits));
  EXPECT_EQ(hunks[0].new_count, static_cast<int32_t>(kMaxDiffEdits));
  EXPECT_EQ(hunks[0].lines.front().mark, '-');
  EXPECT_EQ(hunks[0].lines.back().mark, '+');
}

TEST(Compare, EntriesPairByFirstNameThenBySharedName) {
  ScopedTempDir dir;
  const std::string head = "X.MAN\r\n# SKIP DATA\r\n# INDEX LIST\r\n";
  auto index = [&](const std::string& name, const std::vector<std::string>& fields) {
    std::string text = head;
    for (const std::string& f : fields) text += "      0    1 : " + f + " - d\r\n";
    write_file(dir.path + name, text);
    return load_index_file(dir.path + name);
  };
  struct Case {
    const char* why;
    std::vector<std::string> old_fields, new_fields;
    std::vector<std::string> keywords;
    std::string expected;  // added / removed / renamed / paired, as entry indexes
  };
  const std::vector<Case> cases = {
      {"the same names in another order of entries", {"a", "b", "c"}, {"c", "a", "b"}, {}, "+ - r p2:0 0:1 1:2"},
      {"first names fold ASCII case", {"Strcpy"}, {"strcpy"}, {}, "+ - r p0:0"},
      {"added and removed", {"a", "b"}, {"b", "c"}, {}, "+1 -0 r p1:0"},
      {"a renamed first name pairs by the name kept", {"fopen fopen64"}, {"xopen fopen64"}, {}, "+ - r0:0 p0:0"},
      {"names of another order are no rename", {"a b"}, {"b a"}, {}, "+ - r p0:0"},
      {"a name in two entries: each first name pairs its own", {"x y", "y"}, {"y", "x y"}, {}, "+ - r p1:0 0:1"},
      {"an entry split in two: the second is added, the first renamed", {"cpy ncpy"}, {"cpy", "ncpy"}, {},
       "+1 - r0:0 p0:0"},
      {"keywords with wildcards limit the report", {"alpha", "beta", "gamma"}, {"alpha", "gamma", "delta"},
       {"?amma", "b*", "DEL*"}, "+2 -1 r p2:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto a = index("OLD.MDF", c.old_fields);
    auto b = index("NEW.MDF", c.new_fields);
    const IndexComparison r = compare_indexes(a->manuals[0], b->manuals[0], c.keywords);
    std::string got = "+";
    for (uint32_t e : r.added) got += std::to_string(e);
    got += " -";
    for (uint32_t e : r.removed) got += std::to_string(e);
    got += " r";
    for (const EntryPair& p : r.renamed) got += std::to_string(p.old_entry) + ":" + std::to_string(p.new_entry);
    got += " p";
    for (size_t i = 0; i < r.paired.size(); ++i)
      got += (i ? " " : "") + std::to_string(r.paired[i].old_entry) + ":" + std::to_string(r.paired[i].new_entry);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Compare, TextsOfOtherPageLengthsAreEqual) {
  ScopedTempDir a, b, c;
  std::vector<Entry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(entry("f" + std::to_string(i)));
  // Every page break moves; a manual with LF line ends and trailing blanks reads the same.
  write_edition(a.path, entries, 7);
  write_edition(b.path, entries, 11);
  for (Entry& e : entries) e.lines[4] += "  \t";
  write_edition(c.path, entries, 5, "\n");
  EXPECT_EQ(changes(*edition(a.path), *edition(b.path)), std::vector<std::string>());
  EXPECT_EQ(changes(*edition(a.path), *edition(c.path)), std::vector<std::string>());
}

TEST(Compare, ChangedSectionsAreFoundWhereverThePagesBreak) {
  ScopedTempDir a, b;
  std::vector<Entry> old_entries, new_entries;
  for (int i = 0; i < 30; ++i) old_entries.push_back(entry("f" + std::to_string(i)));
  new_entries = old_entries;
  new_entries[3] = entry("f3", "long f(void);");
  new_entries[11] = entry("f11", "int f(void);", "-1");
  new_entries[29] = entry("f29", "int f(void);", "0", "g, k");
  // A line longer than a piece is compared too, in the entry read alone.
  old_entries[20].lines[7] = std::string(1500, 'x');
  new_entries[20].lines[7] = std::string(1500, 'x') + "y";
  write_edition(a.path, old_entries, 9);
  write_edition(b.path, new_entries, 13);
  EXPECT_EQ(changes(*edition(a.path), *edition(b.path)),
            (std::vector<std::string>{"f3: @@ -4,5 +4,5 @@ " + kSynopsis, "f11: @@ -12,1 +12,1 @@ " + kReturn,
                                      "f20: @@ -5,6 +5,6 @@ " + kSynopsis, "f29: @@ -14,1 +14,1 @@ " + kSeeAlso}));
}

TEST(Compare, AnUnreadablePageIsTheProblem) {
  ScopedTempDir a, b;
  std::vector<Entry> entries = {entry("f"), entry("g")};
  write_edition(a.path, entries, 50);
  write_edition(b.path, entries, 50);
  // The new edition's index says its last entry runs past the manual's end.
  std::string mdf = read_file(b.path + "X.MDF");
  const size_t at = mdf.rfind(" 14 : g");
  ASSERT_NE(at, std::string::npos);
  mdf.replace(at, 3, " 99");
  write_file(b.path + "X.MDF", mdf);
  std::optional<Problem> problem;
  changes(*edition(a.path), *edition(b.path), &problem);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->kind, ProblemKind::kManualRead);
  EXPECT_EQ(problem->text, "Can't read manual page '" + b.path + "X.MAN'\n");
}

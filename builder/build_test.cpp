#include "builder/build.h"

#include <iconv.h>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "builder/messages.h"
#include "common/index_line.h"
#include "common/text.h"
#include "common/test_util.h"
#include "platform/process.h"

namespace {

// |utf8| in Shift-JIS (CP932), converted by the C library: the bytes the manual and a
// Shift-JIS terminal have for it, known apart from the constants that the code spells in hex.
std::string shift_jis(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "the host has no CP932 conversion";
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size(), out_left = out.size();
  char* dst = out.data();
  EXPECT_NE(iconv(cd, &in, &in_left, &dst, &out_left), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// The lines joined, each ended by CR LF, as the manual and the index file store them.
std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kName(kNameHeading);
const std::string kSynopsis(kSynopsisHeading);
const std::string kExplanation(kExplanationHeading);
const std::string kChapter(kChapterHeading);

struct BuildResult {
  BuildStatus status;
  std::string index;     // the whole index file written by build_index
  std::string progress;  // what it wrote to the progress stream
};

// Runs build_index over a manual with the given bytes, its line skipping of |width|.
BuildResult run_build(const std::string& manual, VectorWidth width = widest_vector_width()) {
  ScopedTempDir dir;
  write_file(dir.path + "TARVIC.MAN", manual);
  TextReader reader;
  TextWriter index, progress;
  EXPECT_TRUE(reader_open(reader, dir.path + "TARVIC.MAN"));
  EXPECT_TRUE(open_text_writer(index, dir.path + "TARVIC.MDF"));
  EXPECT_TRUE(writer_create_new(progress, dir.path + "progress"));
  BuildStatus status = build_index(reader, index, progress, width);
  reader_close(reader);
  EXPECT_TRUE(writer_close(index));
  EXPECT_TRUE(writer_close(progress));
  return {status, read_file(dir.path + "TARVIC.MDF"), read_file(dir.path + "progress")};
}

// What a build on threads wrote, and whether its index reached the file.
struct ThreadedBuild {
  BuildResult result;
  bool index_written;  // writer_close of the index succeeded
};

// Runs build_index on |threads| over chunks of |chunk_bytes|, the index written to |index_path|
// ("" for a file of the test's own).
ThreadedBuild run_threaded_build(const std::string& manual, int threads, int64_t chunk_bytes = kBuildChunk,
                                 const std::string& index_path = "") {
  ScopedTempDir dir;
  write_file(dir.path + "TARVIC.MAN", manual);
  TextReader reader;
  TextWriter index, progress;
  EXPECT_TRUE(reader_open(reader, dir.path + "TARVIC.MAN"));
  const std::string path = index_path.empty() ? dir.path + "TARVIC.MDF" : index_path;
  EXPECT_TRUE(open_text_writer(index, path));
  EXPECT_TRUE(writer_create_new(progress, dir.path + "progress"));
  BuildStatus status = build_index(reader, index, progress, widest_vector_width(), threads, chunk_bytes);
  if (reader_failed(reader)) status = BuildStatus::kReadError;
  reader_close(reader);
  const bool written = writer_close(index);
  EXPECT_TRUE(writer_close(progress));
  return {{status, index_path.empty() ? read_file(path) : "", read_file(dir.path + "progress")}, written};
}

}  // namespace

TEST(Build, HeadingsAreTheShiftJisBytes) {
  EXPECT_EQ(kNameHeading, shift_jis("【名前】"));
  EXPECT_EQ(kSynopsisHeading, shift_jis("【書式】"));
  EXPECT_EQ(kExplanationHeading, shift_jis("【解説】"));
  EXPECT_EQ(kChapterHeading, shift_jis("                      第9章  ライブラリリファレンス"));
}

TEST(Build, ShiftJisMessages) {
  for (const LocalText* text : {&kProgressText, &kMissingText, &kDoneText}) {
    SCOPED_TRACE(text->utf8);
    EXPECT_EQ(text->sjis, shift_jis(text->utf8));
    EXPECT_EQ(local_text(*text, true), text->sjis);
    EXPECT_EQ(local_text(*text, false), text->utf8);
  }
}

TEST(Build, WriteHeader) {
  ScopedTempDir dir;
  TextWriter index;
  ASSERT_TRUE(open_text_writer(index, dir.path + "TARVIC.MDF"));
  write_header(index);
  ASSERT_TRUE(writer_close(index));
  EXPECT_EQ(read_file(dir.path + "TARVIC.MDF"),
            crlf_lines({"TARVIC.MAN", "# SKIP DATA", "$BLANK_ONLY", "$PAGE_NUMBER", "Tarvic Reference Manual"}));
}

TEST(Build, ParseNameLine) {
  struct Case {
    std::string text;
    bool ok;
    std::string names;
    std::string description;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"abs, labs - absolute value", true, "abs labs ", "absolute value", "the blank before '-' ends the names"},
      {"abs,labs-absolute", true, "abs labs ", "absolute", "a blank is appended"},
      {"printf - formatted output", true, "printf ", "formatted output", "one name"},
      {"a-b, c - d", true, "a-b c ", "d", "a '-' before the last comma stays in the names"},
      {"fopen, fclose - open, close", false, "", "", "no '-' after the last comma"},
      {"abs , labs - x", true, "abs  labs ", "x", "a blank before a comma stays"},
      {"abs,\t \x81\x40labs - x", true, "abs labs ", "x", "all blanks after a comma are dropped"},
      {"  \x81\x40" "f - x", true, "f ", "x", "leading blanks are skipped"},
      {"abs\t- x", true, "abs\t", "x", "a tab ends the names: no blank appended"},
      {"abs\x81\x40- x", true, "abs\x81\x40", "x", "an ideographic space ends the names"},
      {"\x88\x81\x40- x", true, "\x88\x81\x40 ", "x", "0x81 0x40 that is a trail byte and '@' is no blank"},
      {"- x", true, " ", "x", "empty names get the blank"},
      {"f -\x81\x40 desc  ", true, "f ", "desc  ", "blanks after '-' dropped, trailing ones kept"},
      {"f -", true, "f ", "", "nothing after '-'"},
      {std::string("a\0b - c\0d", 9), true, std::string("a\0b ", 4), std::string("c\0d", 3), "NUL is a byte"},
      {"no dash at all", false, "", "", "no '-'"},
      {"", false, "", "", "empty name text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string names = "old", description = "old";
    ASSERT_EQ(parse_name_line(c.text, names, description), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(description, c.description);
  }
}

TEST(Build, ScanStates) {
  const std::string long_x(1023, 'x');
  struct Case {
    std::string manual;
    std::vector<std::string> index_lines;  // after "# INDEX LIST"
    int dots;
    const char* why;
  };
  const std::vector<Case> cases = {
      {crlf_lines({"no entries", kChapter, "text"}), {}, 0, "a manual without entries"},
      {crlf_lines({kName, "  f - d", kSynopsis, "body"}), {"      0    4 : f - d"}, 1,
       "an entry on the first line has offset 0; end of input writes it"},
      // offsets: 0 chapter(53) 53 name(10) 63 "g - e"(7) 70 synopsis(10) 80 body(6) 86 chapter
      // 139 after(7) 146
      {crlf_lines({kChapter, kName, "g - e", kSynopsis, "body", kChapter, "after"}),
       {"     53    4 : g - e"}, 1, "the chapter heading ends the entry; the lines after it are nobody's"},
      // offsets: 0 name 10 "f - d"(7) 17 synopsis 27 " "+chapter(54) 81 chapter+" "(54) 135
      // fullwidth-9 chapter(52) 187 " "+name(11) 198 name+" "(11) 209
      {crlf_lines({kName, "f - d", kSynopsis, " " + kChapter, kChapter + " ",
                   kChapter.substr(0, 24) + "\x82\x58" + kChapter.substr(25), " " + kName, kName + " "}),
       {"      0    8 : f - d"}, 1, "headings with a blank before or after or a full-width 9 are text"},
      {kName + "\r\nf - d\r\n" + kSynopsis, {"      0    3 : f - d"}, 1,
       "the last line without a newline ends the name text"},
      {crlf_lines({kName, "  str", "  cpy, memcpy - copy ", "\tbytes", kExplanation, "x"}),
       {"      0    6 : strcpy memcpy - copy bytes"}, 1, "a name text over several lines"},
      // offsets: 0 name 10 name 20 "f - d" 27 synopsis 37
      {crlf_lines({kName, kName, "f - d", kSynopsis}), {"     10    3 : f - d"}, 1,
       "an entry ended by the next heading before its name text is not written"},
      {crlf_lines({kName, "f - d", kSynopsis, kName, kChapter, kName}), {"      0    3 : f - d"}, 1,
       "an entry without a name text at the chapter heading or at the end is not written"},
      {crlf_lines({kName, kSynopsis, "f - d", kSynopsis}), {"      0    4 : " + kSynopsis + "f - d"}, 1,
       "the first line after the heading is name text whatever it holds"},
      {crlf_lines({kName, "", kName, kChapter, "f - d", kExplanation}),
       {"      0    6 : " + kName + kChapter.substr(22) + "f - d"}, 1,
       "headings inside a name text are name text"},
      // a 1023-byte line is two pieces, a 2500-byte line three
      {crlf_lines({kName, "f - d", kSynopsis, long_x, std::string(2500, 'y')}), {"      0    8 : f - d"}, 1,
       "long lines count once per piece"},
      // offsets: 0 name 10 "f - d" 17 synopsis 27 long line: pieces at 27 (1023 x) and 1050
      // (the name heading) 1060 "g - e" 1067 explanation 1077
      {crlf_lines({kName, "f - d", kSynopsis, long_x + kName, "g - e", kExplanation}),
       {"      0    4 : f - d", "   1050    3 : g - e"}, 2, "the last piece of a long line can be a heading"},
      {crlf_lines({"x", kName, "f - d", kSynopsis, "body"}) + "more\x1A" + crlf_lines({kName, "g - e", kSynopsis}),
       {"      3    5 : f - d"}, 1, "Ctrl-Z ends the manual"},
      {std::string("x\n") + kName + "\nf - d\r" + kSynopsis + "\n" + kSynopsis + "\r\n",
       {"      2    3 : f - d\r" + kSynopsis}, 1, "LF alone ends a line, a lone CR is a byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BuildResult r = run_build(c.manual);
    EXPECT_EQ(r.status, BuildStatus::kOk);
    std::vector<std::string> lines = {"# INDEX LIST"};
    lines.insert(lines.end(), c.index_lines.begin(), c.index_lines.end());
    EXPECT_EQ(r.index, crlf_lines(lines));
    EXPECT_EQ(r.progress, std::string(c.dots, '.'));
  }
}

TEST(Build, DataErrors) {
  const std::string first = crlf_lines({kName, "f - d", kSynopsis, "body"});
  const std::string first_line = "      0    4 : f - d";
  const std::string spaces(1000, ' ');
  struct Case {
    std::string manual;
    BuildStatus status;
    std::vector<std::string> index_lines;  // after "# INDEX LIST"
    int dots;
    const char* why;
  };
  const std::vector<Case> cases = {
      {first + crlf_lines({kName, "g,", "h - e"}), BuildStatus::kDataError, {first_line}, 1,
       "the manual ends inside a name text"},
      {first + crlf_lines({kName, "g"}), BuildStatus::kDataError, {first_line}, 1,
       "the manual ends on the name text's first line"},
      {first + crlf_lines({kName, "fopen, fclose - open, close", kSynopsis}), BuildStatus::kDataError,
       {first_line}, 1, "no '-' after the last comma"},
      // name text: "f -", 1000 blanks and then the second line
      {crlf_lines({kName, "f -" + spaces, std::string(20, 'd'), kSynopsis}), BuildStatus::kOk,
       {"      0    4 : f - " + std::string(20, 'd')}, 1, "a name text of 1023 bytes"},
      {first + crlf_lines({kName, "f -" + spaces, std::string(21, 'd'), kSynopsis}), BuildStatus::kDataError,
       {first_line}, 1, "a name text of 1024 bytes"},
      // "      0    3 : f - " is 19 bytes, then the description
      {crlf_lines({kName, "f - " + std::string(1003, 'd'), kSynopsis}), BuildStatus::kOk,
       {"      0    3 : f - " + std::string(1003, 'd')}, 1, "an index line of 1022 bytes"},
      {first + crlf_lines({kName, "f - " + std::string(1004, 'd'), kSynopsis}), BuildStatus::kDataError,
       {first_line}, 2, "an index line of 1023 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BuildResult r = run_build(c.manual);
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> lines = {"# INDEX LIST"};
    lines.insert(lines.end(), c.index_lines.begin(), c.index_lines.end());
    EXPECT_EQ(r.index, crlf_lines(lines));
    EXPECT_EQ(r.progress, std::string(c.dots, '.'));
  }
}

TEST(Build, ADotForEveryNamedEntryWhenTheScanEnds) {
  // Dots are written in groups; the last group reaches the progress stream however the scan
  // ends, a data error included.
  std::string entries;
  for (int i = 0; i < 2500; ++i) entries += crlf_lines({kName, "f" + std::to_string(i) + " - d", kSynopsis});
  for (bool error : {false, true}) {
    SCOPED_TRACE(error ? "data error at the end" : "whole manual");
    BuildResult r = run_build(entries + (error ? crlf_lines({kName, "g"}) : ""));
    EXPECT_EQ(r.status, error ? BuildStatus::kDataError : BuildStatus::kOk);
    EXPECT_EQ(r.progress, std::string(2500, '.'));
  }
}

TEST(Build, ThreadsBuildWhatOneBuilds) {
  // A manual of many entries over many chunks, whole or with a data error far into it, of each
  // kind: found by the scan (a name text too long, the manual ending inside one) or in the
  // entry's own work (no '-' after the last comma, an index line too long). On 2 and 4 threads,
  // with chunks of sizes that put their starts anywhere, the index, the dots and the status are
  // those of one thread.
  constexpr int kEntries = 30000;
  constexpr int kBad = 20000;  // the entry of the data error
  std::string manual;
  std::vector<size_t> entry_at;
  TestRandom random{4242u};
  for (int e = 0; e < kEntries; ++e) {
    entry_at.push_back(manual.size());
    std::string name = "  f" + std::to_string(e);
    for (uint32_t n = random(3); n > 0; --n) name += ", g" + std::to_string(random(100000));
    manual += crlf_lines({kName, name + " - entry " + std::to_string(e), kSynopsis});
    for (uint32_t n = random(8); n > 0; --n) manual += std::string(random(70), 'x') + "\r\n";
    if (random(50) == 0) manual += crlf_lines({kChapter, "- " + std::to_string(e) + " -"});
  }
  const std::string head = manual.substr(0, entry_at[kBad]);
  const std::string tail = manual.substr(entry_at[kBad + 1]);
  struct Case {
    std::string manual;
    BuildStatus status;
    const char* why;
  };
  const std::vector<Case> cases = {
      {manual, BuildStatus::kOk, "the whole manual"},
      {head + crlf_lines({kName, "f -" + std::string(1100, ' ') + "x", kSynopsis}) + tail, BuildStatus::kDataError,
       "a name text too long"},
      {head + crlf_lines({kName, "f, g"}), BuildStatus::kDataError, "the manual ends inside a name text"},
      {head + crlf_lines({kName, "fopen, fclose - open, close", kSynopsis}) + tail, BuildStatus::kDataError,
       "no '-' after the last comma"},
      {head + crlf_lines({kName, "f - " + std::string(1010, 'd'), kSynopsis}) + tail, BuildStatus::kDataError,
       "an index line too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ThreadedBuild one = run_threaded_build(c.manual, 1);
    ASSERT_EQ(one.result.status, c.status);
    EXPECT_TRUE(one.index_written);
    // The lines of the entries before the faulty one are all there.
    const size_t lines = static_cast<size_t>(std::count(one.result.index.begin(), one.result.index.end(), '\n'));
    EXPECT_EQ(lines, c.status == BuildStatus::kOk ? kEntries + 1 : kBad + 1);
    for (const int threads : {2, 4}) {
      for (const int64_t chunk : {int64_t{64 * 1024 + 1}, int64_t{1000 * 1000}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(chunk));
        const ThreadedBuild more = run_threaded_build(c.manual, threads, chunk);
        EXPECT_EQ(more.result.status, one.result.status);
        EXPECT_EQ(more.result.index, one.result.index);
        EXPECT_EQ(more.result.progress, one.result.progress);
        EXPECT_TRUE(more.index_written);
      }
    }
  }
}

TEST(Build, ChunkStartsAnywhere) {
  // Chunks of a few bytes to a few kilobytes, so that every kind of line falls on a chunk's
  // start: headings, CR LF pairs split between two chunks, lines longer than a piece (one with a
  // "【名前】" piece after 1023 bytes), a name text that holds "【名前】" lines and so runs over
  // what a chunk's own scan takes for an entry's start, chapter headings, lone lead bytes,
  // a Ctrl-Z, a name text cut by the end of the manual.
  const std::vector<std::string> kinds = {
      crlf_lines({kName, "  a, b - two names", kSynopsis, "body", ""}),
      crlf_lines({kName, "  c,", kName, "  d - a name text with a heading inside", kExplanation, "x"}),
      crlf_lines({kName, "  e,", kName, kName, kName, "f - more", kSynopsis}),
      crlf_lines({kChapter, "- 3 -"}),
      std::string(1023, 'w') + kName + "\r\n" + crlf_lines({"  g - after a long line", kSynopsis}),
      std::string(3000, 'v') + "\r\n",
      "lone lf\n" + kName + "\n  h - lf only\n" + kSynopsis + "\n",
      "\x83\r\n\x81" + kName + "\r\n",
      crlf_lines({kName, "  i - \x83\x41\x81\x40", kSynopsis}),
      "\r\n",
  };
  TestRandom random{77u};
  for (int round = 0; round < 24; ++round) {
    std::string manual;
    for (int n = 0; n < 300; ++n) manual += kinds[random(static_cast<uint32_t>(kinds.size()))];
    if (round % 5 == 1) manual.insert(manual.size() * random(100) / 100, "\x1a");
    if (round % 7 == 2) manual += crlf_lines({kName, "  j,"});
    SCOPED_TRACE("round " + std::to_string(round));
    const ThreadedBuild one = run_threaded_build(manual, 1);
    for (const int64_t chunk : {int64_t{16} + random(48), int64_t{500} + random(600), int64_t{4000} + random(5000)}) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk));
      const ThreadedBuild more = run_threaded_build(manual, 1 + static_cast<int>(random(4)) + 1, chunk);
      ASSERT_EQ(more.result.status, one.result.status);
      ASSERT_EQ(more.result.index, one.result.index);
      ASSERT_EQ(more.result.progress, one.result.progress);
    }
  }
}

#ifdef __linux__
TEST(Build, ThreadsForALargeManualOnly) {
  // The manual's size decides (a sparse file stands in for a large one), and one processor
  // never gets two threads.
  ScopedTempDir dir;
  for (const int64_t size : {int64_t{0}, kTwoThreadsFrom - 1, kTwoThreadsFrom, kFourThreadsFrom}) {
    SCOPED_TRACE(size);
    const std::string path = dir.path + "TARVIC.MAN";
    write_file(path, "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    TextReader reader;
    ASSERT_TRUE(reader_open(reader, path));
    const int wanted = size >= kFourThreadsFrom ? 4 : size >= kTwoThreadsFrom ? 2 : 1;
    EXPECT_EQ(threads_for(reader), std::min(wanted, host_processor_count()));
    reader_close(reader);
  }
}

TEST(Build, AWriteErrorOnThreadsEndsAsOnOne) {
  // An index that cannot be written (a full disk): the build goes on to its end all the same,
  // with every dot and the same status, and the writer reports the failure, on one thread as on
  // two; also when a data error ends the build.
  std::string manual;
  for (int e = 0; e < 20000; ++e) manual += crlf_lines({kName, "  f" + std::to_string(e) + " - d", kSynopsis, "body"});
  for (const bool error : {false, true}) {
    SCOPED_TRACE(error ? "and a data error" : "no data error");
    const std::string m = manual + (error ? crlf_lines({kName, "g"}) : "");
    const ThreadedBuild one = run_threaded_build(m, 1, kBuildChunk, "/dev/full");
    EXPECT_EQ(one.result.status, error ? BuildStatus::kDataError : BuildStatus::kOk);
    EXPECT_EQ(one.result.progress, std::string(20000, '.'));
    EXPECT_FALSE(one.index_written);
    const ThreadedBuild two = run_threaded_build(m, 4, 64 * 1024, "/dev/full");
    EXPECT_EQ(two.result.status, one.result.status);
    EXPECT_EQ(two.result.progress, one.result.progress);
    EXPECT_FALSE(two.index_written);
  }
}
#endif

namespace {

// The scan as the manual's rules state it, one piece at a time, for comparison with
// build_index on generated manuals. Returns the index list and the dots, or "data error" and
// what was written before it.
BuildResult reference_build(const std::string& manual) {
  ScopedTempDir dir;
  write_file(dir.path + "M", manual);
  TextReader r;
  EXPECT_TRUE(reader_open(r, dir.path + "M"));
  std::string out = std::string(kIndexListMarker) + "\n", dots;
  int64_t entry = 0;
  int32_t count = 0;
  bool pending = false, named = false;
  std::string text, names, description;
  auto close_entry = [&] {
    std::string line = named ? format_index_line(entry, count, names, description) : "";
    count = 0;
    named = false;
    if (line.size() > kIndexLineMax + 1) return false;
    out += line;
    return true;
  };
  auto next = [&](int64_t* at) {
    if (at) *at = reader_tell(r);
    std::string_view piece = reader_next(r, kPieceMax);
    return std::pair<bool, std::string>(!piece.empty(),
                                        std::string(piece.substr(0, piece.size() - (piece.ends_with('\n') ? 1 : 0))));
  };
  BuildStatus status = BuildStatus::kOk;
  struct Closer {
    TextReader& r;
    ~Closer() { reader_close(r); }
  } closer{r};
  for (;;) {
    int64_t at;
    auto [more, piece] = next(&at);
    if (!more) break;
    if (count == 0) {
      if (piece == kName) entry = at, count = 1, pending = true;
    } else if (piece == kName) {
      if (!close_entry()) return {BuildStatus::kDataError, out, dots};
      entry = at, count = 1, pending = true;
    } else if (piece == kChapter) {
      if (!close_entry()) return {BuildStatus::kDataError, out, dots};
    } else if (pending) {
      text = std::string(std::string_view(piece).substr(skip_blanks(piece)));
      for (;;) {
        auto [more2, p2] = next(nullptr);
        if (!more2) return {BuildStatus::kDataError, out, dots};
        ++count;
        if (p2 == kSynopsis || p2 == kExplanation) break;
        text += std::string_view(p2).substr(skip_blanks(p2));
      }
      if (text.size() > kNameTextMax || !parse_name_line(text, names, description))
        return {BuildStatus::kDataError, out, dots};
      pending = false, named = true, dots += ".", ++count;
    } else {
      ++count;
    }
  }
  if (!close_entry()) status = BuildStatus::kDataError;
  return {status, out, dots};
}

// Checks that build_index writes the same index list and dots as the reference scan, and ends
// the same way.
void expect_same_as_reference(const std::string& manual, VectorWidth width = widest_vector_width()) {
  BuildResult want = reference_build(manual);
  BuildResult got = run_build(manual, width);
  ASSERT_EQ(got.status, want.status);
  std::string want_crlf;
  for (char c : want.index) want_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(got.index.substr(got.index.find(std::string(kIndexListMarker))), want_crlf);
  ASSERT_EQ(got.progress, want.progress);
}

}  // namespace

TEST(Build, AgreesWithThePieceByPieceScan) {
  // Manuals made of the lines that matter, in random order: headings (also with a blank, a CR
  // or a lone LF), name texts, long lines whose last piece is a heading, blank and plain lines.
  const std::vector<std::string> parts = {
      kName + "\r\n", kName + "\n", kName + " \r\n", kName + "\r\r\n", kChapter + "\r\n", kChapter + "\n",
      " " + kChapter + "\r\n", kSynopsis + "\r\n", kExplanation + "\n", "  abs, labs - absolute value\r\n",
      "  atoi,\r\n", "  atol - convert\r\n", "plain text\r\n", "\r\n", "\n", "a\rb\r\n",
      std::string(1022, 'x') + "\r\n", std::string(1023, 'y') + "\r\n", std::string(1023, 'z') + kName + "\r\n",
      std::string(2046, 'w') + kChapter + "\n", std::string(300000, 'v') + "\r\n", "- 1 -\r\n"};
  TestRandom random{12345u};
  for (int round = 0; round < 300; ++round) {
    std::string manual;
    int lines = 1 + static_cast<int>(random(400));
    for (int i = 0; i < lines; ++i) manual += parts[random(static_cast<uint32_t>(parts.size()))];
    if (random(4) == 0 && manual.size() > 3) manual.resize(manual.size() - 1 - random(3));  // no line end
    if (random(8) == 0) manual += "\x1a" + kName + "\r\n";               // Ctrl-Z ends it
    if (random(8) == 0) manual.insert(random(static_cast<uint32_t>(manual.size()) + 1), "\x1a");  // anywhere
    SCOPED_TRACE("round " + std::to_string(round));
    expect_same_as_reference(manual);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Build, AgreesWithThePieceByPieceScanOnLongRunsOfText) {
  // Entries with long bodies, so that the scan passes over many lines at once: plain lines of
  // every length up to past a piece, lines that hold a heading's bytes at the columns the scan
  // looks at without being one, and headings that fall anywhere in the runs of text.
  const std::string name_mark_only = "  " + kName.substr(2, 2) + " not a heading";
  const std::string chapter_mark_only = std::string(22, ' ') + kChapter.substr(22, 1) + "x";
  const std::string cut_chapter = kChapter.substr(0, 24);
  TestRandom random{777u};
  for (VectorWidth width : {VectorWidth::k32, VectorWidth::k16, VectorWidth::kPlain}) {
    if (!can_run(width)) continue;
    for (int round = 0; round < 150; ++round) {
      std::string manual;
      const int entries = 1 + static_cast<int>(random(12));
      for (int e = 0; e < entries; ++e) {
        const char* end = random(2) ? "\r\n" : "\n";
        manual += kName + end + "  f" + std::to_string(e) + ", g - text" + end + kSynopsis + end;
        for (int lines = static_cast<int>(random(200)); lines > 0; --lines) {
          end = random(3) ? "\r\n" : "\n";
          uint32_t kind = random(100);
          if (kind < 80)
            manual += std::string(random(90), static_cast<char>('a' + random(26))) + end;
          else if (kind < 85)
            manual += std::string(500 + random(600), 'L') + end;  // near a chunk, near a piece
          else if (kind < 90)
            manual += (random(2) ? name_mark_only : chapter_mark_only) + end;
          else if (kind < 93)
            manual += (random(2) ? kName + "x" : cut_chapter) + end;
          else if (kind < 96)
            manual += kChapter + end;
          else
            manual += kName + end;  // an entry without a name text
        }
      }
      // A Ctrl-Z anywhere, in lines the scan passes over as in those it looks at.
      if (random(4) == 0) manual.insert(random(static_cast<uint32_t>(manual.size()) + 1), "\x1a");
      SCOPED_TRACE("round " + std::to_string(round) + ", vector width " +
                   std::to_string(static_cast<int>(width)));
      expect_same_as_reference(manual, width);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

#ifdef __linux__
namespace {

// What build_index made of a manual that another process cut to |cut| bytes once the first
// dots showed that the scan was under way.
struct CutBuild {
  BuildStatus status;
  std::string index;      // the index file written
  int64_t read_to;        // where the reader met the end of the manual
  bool cut_made;          // whether the other process's truncate succeeded
};

CutBuild build_while_cut(const std::string& manual, size_t cut) {
  ScopedTempDir dir;
  const std::string path = dir.path + "TARVIC.MAN";
  write_file(path, manual);
  TextReader reader;
  EXPECT_TRUE(reader_open(reader, path));
  TextWriter index, progress;
  EXPECT_TRUE(open_text_writer(index, dir.path + "TARVIC.MDF"));
  int dots[2];
  EXPECT_EQ(pipe(dots), 0);
  pid_t child = fork();
  if (child == 0) {
    // Cuts the manual at the first dot, then takes the others until the build ends.
    close(dots[1]);
    int status = 1;
    bool cut_done = false;
    for (char c; read(dots[0], &c, 1) == 1;) {
      if (!cut_done) status = truncate(path.c_str(), static_cast<off_t>(cut)) == 0 ? 0 : 1;
      cut_done = true;
    }
    _exit(status);
  }
  close(dots[0]);
  writer_attach(progress, dots[1]);
  CutBuild result{};
  result.status = build_index(reader, index, progress);
  result.read_to = reader_tell(reader);
  reader_close(reader);
  writer_close(progress);
  close(dots[1]);
  EXPECT_TRUE(writer_close(index));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  result.cut_made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.index = read_file(dir.path + "TARVIC.MDF");
  return result;
}

}  // namespace

TEST(Build, AManualThatShrinksUnderTheBuild) {
  // The manual is cut short while the build reads it: the build ends as one over the bytes it
  // got, a manual cut at some point from the new size on (the same status and index), and
  // never crashes.
  std::string manual;
  TestRandom random{99u};
  for (int e = 0; manual.size() < 24 * 1024 * 1024; ++e) {
    manual += crlf_lines({kName, "  f" + std::to_string(e) + ", g" + std::to_string(e) + " - text", kSynopsis});
    for (uint32_t n = random(40); n > 0; --n)
      manual += std::string(random(80), static_cast<char>('a' + random(26))) + "\r\n";
  }
  const size_t cut = 512 * 1024;  // in the entries before the first dots
  const CutBuild got = build_while_cut(manual, cut);
  EXPECT_TRUE(got.cut_made);
  EXPECT_GE(got.read_to, static_cast<int64_t>(cut));
  EXPECT_LE(got.read_to, static_cast<int64_t>(manual.size()));
  BuildResult want = run_build(manual.substr(0, static_cast<size_t>(got.read_to)));
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.index, want.index);
}
#endif

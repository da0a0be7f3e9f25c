#include "common/text_reader.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/test_util.h"
#include "platform/files.h"

namespace {

using Pieces = std::vector<std::pair<int64_t, std::string>>;

// How a test opens its reader: on a descriptor of its own, or attached to one whose position
// another reader has moved elsewhere (as threads share the manual's descriptor).
enum class Open { kReads, kShared };
constexpr Open kOpens[] = {Open::kReads, Open::kShared};

const char* open_name(Open open) { return open == Open::kReads ? "reads" : "shared"; }

bool open_as(TextReader& r, const std::string& path, Open open) {
  if (open == Open::kReads) return reader_open(r, path);
  const int fd = host_open_read(path);
  if (fd < 0) return false;
  char moved[3];
  host_read(fd, moved, sizeof moved);
  reader_attach(r, fd);
  r.owns_fd = true;  // the test hands the descriptor over, so that reader_close closes it
  return true;
}

// A reader over a file that holds |bytes|, in |dir|.
TextReader open_over(const ScopedTempDir& dir, const std::string& bytes, Open open) {
  write_file(dir.path + "f.txt", bytes);
  TextReader r;
  EXPECT_TRUE(open_as(r, dir.path + "f.txt", open));
  return r;
}

// Every piece of |bytes| with the position told before it was read.
Pieces read_all(const std::string& bytes, size_t max = kPieceMax, Open open = Open::kReads) {
  ScopedTempDir dir;
  TextReader r = open_over(dir, bytes, open);
  Pieces out;
  for (;;) {
    int64_t at = reader_tell(r);
    std::string_view piece = reader_next(r, max);
    if (piece.empty()) break;
    out.emplace_back(at, std::string(piece));
  }
  reader_close(r);
  return out;
}

// The same pieces, read as whole lines where the reader has them and piece by piece where not.
// With |unsearched|, the lines come from reader_unsearched_lines, and each line is searched for
// a Ctrl-Z, which ends the file through reader_end_at.
Pieces read_all_by_lines(const std::string& bytes, Open open = Open::kReads, bool unsearched = false) {
  ScopedTempDir dir;
  TextReader r = open_over(dir, bytes, open);
  Pieces out;
  for (;;) {
    int64_t at = reader_tell(r);
    RawLines lines = unsearched ? reader_unsearched_lines(r) : reader_lines(r);
    if (lines.size == 0) {
      std::string_view piece = reader_next(r, kPieceMax);
      if (piece.empty()) break;
      out.emplace_back(at, std::string(piece));
      continue;
    }
    for (size_t s = 0; s < lines.size;) {
      size_t e = static_cast<size_t>(static_cast<char*>(memchr(lines.data + s, '\n', lines.size - s)) - lines.data);
      if (const void* z = unsearched ? memchr(lines.data + s, 0x1A, e - s) : nullptr) {
        reader_end_at(r, lines.data + s, static_cast<const char*>(z));
        break;
      }
      std::string stored(lines.data + s, e - s + 1);
      std::string_view line = deliver_line(stored.data(), stored.size());
      for (size_t off = 0; off < line.size(); off += kPieceMax)
        out.emplace_back(at + static_cast<int64_t>(s + off), std::string(line.substr(off, kPieceMax)));
      s = e + 1;
    }
  }
  reader_close(r);
  return out;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

TEST(TextReader, LineEndsCtrlZAndPieceLimits) {
  struct Case {
    std::string input;
    size_t max;
    Pieces expected;
    const char* why;
  };
  const std::string l1022 = repeat('a', 1022), l1023 = repeat('b', 1023);
  const std::vector<Case> cases = {
      {"ab\r\ncd\r\n", kPieceMax, {{0, "ab\n"}, {4, "cd\n"}}, "CR LF becomes one newline"},
      {"ab\ncd", kPieceMax, {{0, "ab\n"}, {3, "cd"}}, "lone LF ends a line; last line without end"},
      {"a\rb\r\n", kPieceMax, {{0, "a\rb\n"}}, "lone CR is an ordinary byte"},
      {"ab\r", kPieceMax, {{0, "ab\r"}}, "CR at the end of the file stays"},
      {"a\r\r\nb", kPieceMax, {{0, "a\r\n"}, {4, "b"}}, "CR before a CR LF pair stays"},
      {"ab\r\ncd\x1a" "ef\r\n", kPieceMax, {{0, "ab\n"}, {4, "cd"}}, "Ctrl-Z in the middle ends the file"},
      {"ab\r\n\x1a", kPieceMax, {{0, "ab\n"}}, "Ctrl-Z at the end"},
      {"\x1a" "ab", kPieceMax, {}, "Ctrl-Z first: an empty file"},
      {"a\r\x1a", kPieceMax, {{0, "a\r"}}, "CR before Ctrl-Z stays"},
      {"", kPieceMax, {}, "empty file"},
      {"\r\n\r\n", kPieceMax, {{0, "\n"}, {2, "\n"}}, "empty lines"},
      {l1022 + "\r\nx", kPieceMax, {{0, l1022 + "\n"}, {1024, "x"}}, "1022 bytes and CR LF: one piece"},
      {l1023 + "\r\nx", kPieceMax, {{0, l1023}, {1023, "\n"}, {1025, "x"}}, "1023 bytes: a second piece of only the newline"},
      {l1022 + "\nx", kPieceMax, {{0, l1022 + "\n"}, {1023, "x"}}, "1022 bytes and LF"},
      {repeat('c', 2100) + "\r\n", kPieceMax,
       {{0, repeat('c', 1023)}, {1023, repeat('c', 1023)}, {2046, repeat('c', 54) + "\n"}},
       "a long line in three pieces"},
      {repeat('t', 300) + "\r\nnext\r\n", kTitleMax,
       {{0, repeat('t', 259)}, {259, repeat('t', 41) + "\n"}, {302, "next\n"}}, "259-byte title read"},
      {repeat('t', 258) + "\r\n", kTitleMax, {{0, repeat('t', 258) + "\n"}}, "title of 258 bytes fits whole"},
      {std::string("a\0b\r\n", 5), kPieceMax, {{0, std::string("a\0b\n", 4)}}, "NUL is an ordinary byte"},
  };
  for (const Case& c : cases) {
    for (Open open : kOpens) {
      SCOPED_TRACE(std::string(c.why) + ", " + open_name(open));
      EXPECT_EQ(read_all(c.input, c.max, open), c.expected);
      if (c.max == kPieceMax) {
        EXPECT_EQ(read_all_by_lines(c.input, open), c.expected);
        EXPECT_EQ(read_all_by_lines(c.input, open, true), c.expected);
      }
    }
  }
}

TEST(TextReader, PiecesAcrossBlockBoundaries) {
  // Lines of every length around the reader's block size; CR LF pairs fall on every boundary.
  std::string bytes;
  std::vector<std::pair<int64_t, std::string>> expected;
  for (int i = 0; bytes.size() < 700 * 1024; ++i) {
    std::string line(static_cast<size_t>(i % 1100), static_cast<char>('a' + i % 26));
    for (size_t done = 0;;) {
      // the pieces of this line as the reader must deliver them
      size_t left = line.size() - done;
      int64_t at = static_cast<int64_t>(bytes.size() + done);
      if (left <= 1022) {
        expected.emplace_back(at, line.substr(done) + "\n");
        break;
      }
      expected.emplace_back(at, line.substr(done, 1023));
      done += 1023;
    }
    bytes += line + "\r\n";
  }
  for (Open open : kOpens) {
    SCOPED_TRACE(open_name(open));
    EXPECT_EQ(read_all(bytes, kPieceMax, open), expected);
    EXPECT_EQ(read_all_by_lines(bytes, open), expected);
    EXPECT_EQ(read_all_by_lines(bytes, open, true), expected);
  }
}

TEST(TextReader, PiecesAcrossManyBlocks) {
  // Past many blocks: lines of every length up to past a piece, CR LF pairs and long lines
  // across every block boundary, a Ctrl-Z in a later block.
  std::string bytes;
  TestRandom random{2024u};
  while (bytes.size() < 11 * 1024 * 1024) {
    uint32_t kind = random(100);
    size_t length = kind < 90 ? random(120) : kind < 99 ? random(3000) : 200000 + random(100000);
    bytes += std::string(length, static_cast<char>('a' + random(26))) + (random(4) ? "\r\n" : "\n");
  }
  for (const std::string& manual : {bytes, bytes.substr(0, 9 * 1024 * 1024 + 77) + "\x1a" + bytes}) {
    const Pieces expected = read_all(manual);
    SCOPED_TRACE(manual.size());
    EXPECT_EQ(read_all_by_lines(manual), expected);
    EXPECT_EQ(read_all_by_lines(manual, Open::kShared, true), expected);
  }
}

TEST(TextReader, CtrlZInALaterBlock) {
  // The Ctrl-Z lies past the first block, inside a line that a block boundary splits.
  std::string bytes;
  std::vector<std::pair<int64_t, std::string>> expected;
  while (bytes.size() < 256 * 1024 - 10) {
    expected.emplace_back(bytes.size(), "0123456789\n");
    bytes += "0123456789\r\n";
  }
  expected.emplace_back(bytes.size(), "last line, cut");
  bytes += std::string("last line, cut\x1a" "never read\r\n") + std::string(300 * 1024, 'x');
  for (Open open : kOpens) {
    SCOPED_TRACE(open_name(open));
    EXPECT_EQ(read_all(bytes, kPieceMax, open), expected);
    EXPECT_EQ(read_all_by_lines(bytes, open), expected);
    EXPECT_EQ(read_all_by_lines(bytes, open, true), expected);
  }
}

TEST(TextReader, SeekTellAndRewind) {
  for (Open open : kOpens) {
    SCOPED_TRACE(open_name(open));
    ScopedTempDir dir;
    write_file(dir.path + "f.txt", "one\r\ntwo\r\nthree\r\n");
    TextReader r;
    ASSERT_TRUE(open_as(r, dir.path + "f.txt", open));
    EXPECT_EQ(reader_next(r), "one\n");
    ASSERT_TRUE(reader_seek(r, 5));
    EXPECT_EQ(reader_tell(r), 5);
    EXPECT_EQ(reader_next(r), "two\n");
    EXPECT_EQ(reader_tell(r), 10);
    ASSERT_TRUE(reader_seek(r, 6));  // into the middle of a line
    EXPECT_EQ(reader_next(r), "wo\n");
    ASSERT_TRUE(reader_seek(r, 4));  // onto the LF of a pair: a lone LF
    EXPECT_EQ(reader_next(r), "\n");
    reader_rewind(r);
    EXPECT_EQ(reader_next(r), "one\n");
    reader_rewind(r);  // a rewind after a pair was translated reads it afresh
    EXPECT_EQ(reader_next(r), "one\n");
    EXPECT_TRUE(reader_seek(r, 1000));  // past the end: not refused, reads the end
    EXPECT_EQ(reader_next(r), "");
    EXPECT_TRUE(reader_seek(r, INT64_MAX));
    EXPECT_EQ(reader_next(r), "");
    EXPECT_FALSE(reader_seek(r, -1));
    reader_close(r);
  }
}

TEST(TextReader, OpensOnlyRegularFiles) {
  ScopedTempDir dir;
  TextReader r;
  EXPECT_FALSE(reader_open(r, dir.path + "missing"));
  EXPECT_FALSE(reader_open(r, dir.path));  // a directory
  write_file(dir.path + "Manual.Man", "x\n");
  ASSERT_TRUE(reader_open(r, dir.path + "MANUAL.MAN"));  // another letter case finds it
  EXPECT_EQ(reader_next(r), "x\n");
  reader_close(r);
}

#ifdef __linux__
TEST(TextReader, ReadErrorIsToldFromTheEnd) {
  // The end of the file and a Ctrl-Z are no failure; a read that fails ends the pieces too,
  // but is told, and a seek forgets it.
  for (const std::string& bytes : {std::string("a\r\nb\r\n"), std::string("a\r\n\x1a" "b\r\n")}) {
    ScopedTempDir dir;
    TextReader r = open_over(dir, bytes, Open::kReads);
    while (!reader_next(r).empty()) {
    }
    EXPECT_FALSE(reader_failed(r));
    reader_close(r);
    EXPECT_FALSE(reader_failed(r));
  }
  std::string bytes;
  while (bytes.size() < 100 * 1024) bytes += "0123456789\r\n";
  ScopedTempDir dir;
  TextReader r = open_over(dir, bytes, Open::kReads);
  EXPECT_EQ(reader_next(r), "0123456789\n");
  // The descriptor now stands for one that cannot be read (EBADF, as EIO would fail the read).
  const int unreadable = open((dir.path + "f.txt").c_str(), O_WRONLY);
  ASSERT_GE(unreadable, 0);
  const int saved = dup(r.fd);
  ASSERT_GE(dup2(unreadable, r.fd), 0);
  size_t pieces = 1;
  while (!reader_next(r).empty()) ++pieces;
  EXPECT_LT(pieces, bytes.size() / 12);  // the first read's pieces alone
  EXPECT_TRUE(reader_failed(r));
  EXPECT_EQ(reader_next(r), "");  // nothing more, also when asked again
  ASSERT_GE(dup2(saved, r.fd), 0);
  reader_seek(r, 12);
  EXPECT_FALSE(reader_failed(r));
  EXPECT_EQ(reader_next(r), "0123456789\n");
  reader_close(r);
  close(saved);
  close(unreadable);
}

TEST(TextReader, FileCutShortWhileItIsRead) {
  // Another program truncates the file while it is read: what is delivered is the file's text
  // up to where the reader stood or to the cut, and then the end; nothing stops the program.
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
    bytes += std::string(static_cast<size_t>(i % 200), static_cast<char>('a' + i % 26)) + "\r\n";
  const Pieces expected = read_all(bytes);
  for (const int64_t cut : {int64_t{0}, int64_t{300 * 1024 + 7}, int64_t{2 * 1024 * 1024}}) {
    SCOPED_TRACE(cut);
    ScopedTempDir dir;
    TextReader r = open_over(dir, bytes, Open::kReads);
    Pieces got;
    while (reader_tell(r) < 100 * 1024) {
      const int64_t at = reader_tell(r);
      got.emplace_back(at, std::string(reader_next(r)));
    }
    ASSERT_EQ(truncate((dir.path + "f.txt").c_str(), cut), 0);
    for (;;) {
      const int64_t at = reader_tell(r);
      std::string_view piece = reader_next(r);
      if (piece.empty()) break;
      got.emplace_back(at, std::string(piece));
    }
    EXPECT_FALSE(reader_failed(r));
    reader_close(r);
    ASSERT_LE(got.size(), expected.size());
    for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;
    EXPECT_LE(got.back().first, std::max<int64_t>(cut, 100 * 1024 + 256 * 1024));
  }
}

TEST(TextReader, ThreadsShareOneDescriptor) {
  // Readers on four threads, attached to one descriptor, each from its own position: each gets
  // the pieces that a reader of its own would.
  std::string bytes;
  for (int i = 0; bytes.size() < 2 * 1024 * 1024; ++i)
    bytes += std::string(static_cast<size_t>(i % 1500), static_cast<char>('a' + i % 26)) + "\r\n";
  const Pieces all = read_all(bytes);
  ScopedTempDir dir;
  write_file(dir.path + "f.txt", bytes);
  const int fd = host_open_read(dir.path + "f.txt");
  ASSERT_GE(fd, 0);
  constexpr int kThreads = 4;
  std::vector<Pieces> got(kThreads);
  std::vector<size_t> first(kThreads);
  for (int t = 0; t < kThreads; ++t) first[static_cast<size_t>(t)] = all.size() * static_cast<size_t>(t) / kThreads;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      TextReader r;
      reader_attach(r, fd);
      reader_seek(r, all[first[static_cast<size_t>(t)]].first);
      for (;;) {
        const int64_t at = reader_tell(r);
        std::string_view piece = reader_next(r);
        if (piece.empty()) break;
        got[static_cast<size_t>(t)].emplace_back(at, std::string(piece));
      }
      reader_close(r);
    });
  for (std::thread& t : threads) t.join();
  host_close(fd);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(std::equal(got[static_cast<size_t>(t)].begin(), got[static_cast<size_t>(t)].end(),
                           all.begin() + static_cast<ptrdiff_t>(first[static_cast<size_t>(t)]), all.end()))
        << t;
}
#endif

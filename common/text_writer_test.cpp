#include "common/text_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/test_util.h"

TEST(TextWriter, IndexFilesStoreCrLf) {
  ScopedTempDir dir;
  TextWriter w;
  ASSERT_TRUE(open_text_writer(w, dir.path + "X.MDF"));
  writer_put(w, "TARVIC.MAN\n# SKIP");
  writer_put(w, " DATA\n\nend");
  EXPECT_TRUE(writer_close(w));
  EXPECT_EQ(read_file(dir.path + "X.MDF"), "TARVIC.MAN\r\n# SKIP DATA\r\n\r\nend");
}

TEST(TextWriter, OpenForWritingEmptiesAnExistingFileOfAnyCase) {
  ScopedTempDir dir;
  write_file(dir.path + "tarvic.mdf", "old contents");
  TextWriter w;
  ASSERT_TRUE(open_text_writer(w, dir.path + "TARVIC.MDF"));
  writer_put(w, "new\n");
  EXPECT_TRUE(writer_close(w));
  EXPECT_EQ(read_file(dir.path + "tarvic.mdf"), "new\r\n");
  EXPECT_EQ(access((dir.path + "TARVIC.MDF").c_str(), F_OK), -1);
}

TEST(TextWriter, LargeOutputArrivesWhole) {
  ScopedTempDir dir;
  TextWriter w;
  ASSERT_TRUE(writer_create_new(w, dir.path + "big"));
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    writer_put(w, line);
    expected += line;
  }
  EXPECT_TRUE(writer_close(w));
  EXPECT_EQ(read_file(dir.path + "big"), expected);
}

TEST(TextWriter, LinesFormattedInPlaceMatchPut) {
  // Lines written in the buffer's room, between ordinary puts, across many buffer drains: the
  // file holds what writer_put of the same lines would give, in DOS form and as bytes, also
  // when the writer takes larger blocks (or is asked for smaller ones) after its first lines.
  for (size_t blocks : {size_t{0}, size_t{256 * 1024}, size_t{1000}})
  for (bool dos : {true, false}) {
    SCOPED_TRACE(std::string(dos ? "index file" : "bytes") + ", blocks of " + std::to_string(blocks));
    ScopedTempDir dir;
    TextWriter in_place, put;
    ASSERT_TRUE(dos ? open_text_writer(in_place, dir.path + "A") : writer_create_new(in_place, dir.path + "A"));
    ASSERT_TRUE(dos ? open_text_writer(put, dir.path + "B") : writer_create_new(put, dir.path + "B"));
    for (int i = 0; i < 3000; ++i) {
      if (i == 100 && blocks > 0) writer_use_blocks_of(in_place, blocks);
      std::string line(static_cast<size_t>(i * 37 % 1022), static_cast<char>('a' + i % 26));
      char* room = writer_line_room(in_place, 1024);
      memcpy(room, line.data(), line.size());
      writer_end_line(in_place, line.size());
      writer_put(put, line + "\n");
      if (i % 7 == 0) {
        writer_put(in_place, "between\n");
        writer_put(put, "between\n");
      }
    }
    ASSERT_TRUE(writer_close(in_place));
    ASSERT_TRUE(writer_close(put));
    EXPECT_EQ(read_file(dir.path + "A"), read_file(dir.path + "B"));
  }
}

TEST(TextWriter, NewFilesAreExclusiveAndPrivate) {
  ScopedTempDir dir;
  TextWriter w;
  ASSERT_TRUE(writer_create_new(w, dir.path + "printf.1"));
  EXPECT_TRUE(writer_close(w));
  struct stat st;
  ASSERT_EQ(stat((dir.path + "printf.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(writer_create_new(w, dir.path + "printf.1"));
  EXPECT_FALSE(writer_create_new(w, dir.path + "PRINTF.1"));  // a variant in another case
  ASSERT_EQ(symlink((dir.path + "target").c_str(), (dir.path + "link.1").c_str()), 0);
  EXPECT_FALSE(writer_create_new(w, dir.path + "link.1"));  // no link is followed
  EXPECT_EQ(access((dir.path + "target").c_str(), F_OK), -1);
}

TEST(TextWriter, WriteFailuresAreReported) {
  TextWriter w;
  ASSERT_TRUE(open_text_writer(w, "/dev/full"));
  writer_put(w, "x\n");
  EXPECT_FALSE(writer_close(w));

  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  writer_attach(w, fd);
  writer_put(w, std::string(200000, 'y'));  // more than one buffer: fails while putting
  EXPECT_FALSE(writer_flush(w));
  EXPECT_FALSE(writer_close(w));
  close(fd);
}

TEST(TextWriter, EmptyViewsAddNothing) {
  // An empty view may carry no data pointer at all (a description cut off at the end of a file).
  ScopedTempDir dir;
  for (bool dos : {false, true}) {
    SCOPED_TRACE(dos ? "DOS text" : "bytes as given");
    TextWriter w;
    const std::string path = dir.path + (dos ? "A.MDF" : "a.1");
    ASSERT_TRUE(dos ? open_text_writer(w, path) : writer_create_new(w, path));
    writer_put(w, std::string_view());
    writer_put(w, "a\n");
    writer_put(w, std::string_view());
    EXPECT_TRUE(writer_close(w));
    EXPECT_EQ(read_file(path), dos ? "a\r\n" : "a\n");
  }
}

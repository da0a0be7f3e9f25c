#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the reader makes of |stream| fed |step| bytes at a time: each frame as "body:...",
// "bad" or "large", then "end:PROBLEM" for what the end of input finds.
std::vector<std::string> frames_of(std::string_view stream, size_t step) {
  FrameReader reader;
  std::vector<std::string> out;
  for (size_t at = 0; at < stream.size(); at += step) {
    frame_feed(reader, stream.substr(at, step));
    Frame f;
    while (frame_next(reader, f))
      out.push_back(f.kind == FrameKind::kBody ? "body:" + f.body : f.kind == FrameKind::kBadHeader ? "bad" : "large");
  }
  out.push_back("end:" + frame_end_problem(reader));
  return out;
}

}  // namespace

TEST(Framing, StreamsTakenApart) {
  const struct {
    std::string stream;
    std::vector<std::string> frames;
    const char* why;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"body:{}", "body:[1]", "end:"}, "two messages"},
      {"content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
       {"body:{}", "end:"},
       "field names in any case, other fields passed over"},
      {"Content-Length: 2\n\n{}", {"body:{}", "end:"}, "bare LF line ends"},
      {"\r\nContent-Length: 2\r\n\r\n{}\r\n", {"body:{}", "end:"}, "stray line ends between messages"},
      {"Content-Length: 0\r\n\r\n", {"body:", "end:"}, "an empty body"},
      {"Content-Type: x\r\n\r\n{}Content-Length: 2\r\n\r\n{}", {"bad", "body:{}", "end:"},
       "no Content-Length: resynchronised at the next header"},
      {"Content-Length: two\r\n\r\nContent-Length: 2\r\n\r\n{}", {"bad", "body:{}", "end:"}, "a length that is no number"},
      {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}Content-Length: 1\r\n\r\n1", {"bad", "body:1", "end:"},
       "two lengths that differ"},
      {"garbage {\"x\":1}\r\nContent-Length: 2\r\n\r\n{}", {"bad", "body:{}", "end:"}, "junk before a header"},
      {"{\"jsonrpc\":\"2.0\"}", {"bad", "end:the input ended without another message header after a bad one"},
       "a body without a header, and nothing after it"},
      {"{\"id\":1}Content-Length: 2\r\n\r\n{}", {"bad", "body:{}", "end:"},
       "a body without a header, then a message"},
      {"garbage", {"end:the input ended inside a message"}, "what may still become a header, cut short"},
      {"Content-Length: 5\r\n\r\n{}", {"end:the input ended inside a message"}, "a body cut short"},
      {"Content-Length: 5\r\n", {"end:the input ended inside a message"}, "a header cut short"},
      {"Content-Length: 99999999999999999999\r\n\r\n", {"bad", "end:the input ended without another message header after a bad one"},
       "a length of too many digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Whole, and a byte at a time: every boundary of a read falls somewhere.
    EXPECT_EQ(frames_of(c.stream, c.stream.size()), c.frames);
    EXPECT_EQ(frames_of(c.stream, 1), c.frames);
  }
}

TEST(Framing, LongHeaderIsBad) {
  const std::string stream = "X-Long: " + std::string(kMaxHeaderBytes, 'a') + "\r\nContent-Length: 2\r\n\r\n{}";
  EXPECT_EQ(frames_of(stream, 4096), (std::vector<std::string>{"bad", "body:{}", "end:"}));
}

// A body over the limit is dropped as it arrives: the reader's buffer never holds more than a
// read's worth of it, and the message after it is read.
TEST(Framing, TooLargeDroppedWithoutHolding) {
  FrameReader reader;
  frame_feed(reader, "Content-Length: " + std::to_string(kMaxMessageBytes + 1) + "\r\n\r\n");
  Frame f;
  ASSERT_TRUE(frame_next(reader, f));
  EXPECT_EQ(f.kind, FrameKind::kTooLarge);
  EXPECT_NE(f.problem.find("64 MiB"), std::string::npos);
  const std::string piece(1 << 20, 'x');
  for (uint64_t left = kMaxMessageBytes + 1; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    frame_feed(reader, std::string_view(piece).substr(0, n));
    left -= n;
    EXPECT_FALSE(frame_next(reader, f));
    EXPECT_TRUE(reader.buffer.empty());
  }
  frame_feed(reader, "Content-Length: 2\r\n\r\n{}");
  ASSERT_TRUE(frame_next(reader, f));
  EXPECT_EQ(f.body, "{}");
  EXPECT_EQ(frame_end_problem(reader), "");
}

TEST(Framing, EncodeReadsBack) {
  const std::string body = "{\"x\":\"日本語\"}";
  EXPECT_EQ(frame_encode(body), "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(frames_of(frame_encode(body), 3), (std::vector<std::string>{"body:" + body, "end:"}));
}

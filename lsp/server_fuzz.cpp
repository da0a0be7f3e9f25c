// Fuzzes the framing and every handler: the input is a byte stream from a client, fed to the
// framing in pieces whose sizes the input's first bytes choose, and the frames of each piece
// handed to a session over a small manual. The frames must not depend on where the pieces
// were cut, the reader must never hold more than the limits allow, and every answer must be
// one JSON-RPC response (which the strict parser takes, so well-formed UTF-8).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fuzz_util.h"
#include "common/index_line.h"
#include "lsp/server.h"

namespace {

// Shift-JIS headings of the scratch manual.
constexpr char kName[] = "\x81\x79\x96\xBC\x91\x4F\x81\x7A";      // 【名前】
constexpr char kSynopsis[] = "\x81\x79\x8F\x91\x8E\xAE\x81\x7A";  // 【書式】
constexpr char kSeeAlso[] = "\x81\x79\x8E\x51\x8F\xC6\x81\x7A";   // 【参照】

// The scratch manual T, written once for the whole run: its directory.
const std::string& manual_dir() {
  static const std::string dir = [] {
    const std::string entries[][3] = {
        {"strcpy strncpy ", "\x83\x52\x83\x73\x81\x5B",
         std::string(kName) + "\r\n  strcpy\r\n" + kSynopsis + "\r\n  char *strcpy(char *dst, const char *src);\r\n" +
             kSeeAlso + "\r\n  strcat, memcpy(3)\r\n"},
        {"memcpy ", "\xff\x80",
         std::string(kName) + "\r\n  memcpy\r\n" + kSynopsis + "\r\n  void *memcpy(void *d, const void *s, size_t n\r\n"},
        {"printf ", "print", std::string(kSynopsis) + "\r\n  int printf(const char *f, ...);\r\n\x1b[1m\x07\r\n"},
    };
    std::string manual = "Test Manual\r\n";
    std::string index = "T.MAN\r\n# SKIP DATA\r\n$BLANK_ONLY\r\nTest Manual\r\n# INDEX LIST\r\n";
    for (const auto& e : entries) {
      int lines = 0;
      for (char c : e[2]) lines += c == '\n';
      std::string line = format_index_line(static_cast<int64_t>(manual.size()), lines, e[0], e[1]);
      line.insert(line.size() - 1, "\r");
      index += line;
      manual += e[2];
    }
    fuzz_write_scratch("T.MAN", manual);
    fuzz_write_scratch("T.MDF", index);
    return fuzz_scratch_path("");
  }();
  return dir;
}

std::vector<std::string> frames_as_text(const std::vector<Frame>& frames) {
  std::vector<std::string> out;
  for (const Frame& f : frames) out.push_back(std::to_string(static_cast<int>(f.kind)) + ":" + f.body);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t step = 1 + data[0] % 64;  // the size of each piece
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  // The whole stream at once gives the frames that the pieces give.
  FrameReader whole;
  frame_feed(whole, stream);
  std::vector<Frame> all;
  for (Frame f; frame_next(whole, f);) all.push_back(std::move(f));

  LspServer server;
  manuals_start(server.manuals, "");
  manuals_set_directory(server.manuals, manual_dir());
  FrameReader reader;
  std::vector<Frame> pieces_frames;
  for (size_t at = 0; at < stream.size() && !server.exit; at += step) {
    frame_feed(reader, stream.substr(at, step));
    fuzz_check(reader.buffer.size() <= kMaxHeaderBytes + kMaxMessageBytes + step, "the reader holds too much");
    std::vector<Frame> frames;
    for (Frame f; frame_next(reader, f);) frames.push_back(f);
    pieces_frames.insert(pieces_frames.end(), frames.begin(), frames.end());
    for (const std::string& body : handle_frames(server, frames)) {
      const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
      fuzz_check(answer.is_object(), "an answer that is no JSON object");
      fuzz_check(answer.value("jsonrpc", "") == "2.0", "an answer without jsonrpc 2.0");
      fuzz_check(answer.contains("id"), "an answer without an id");
      fuzz_check(answer.contains("result") != answer.contains("error"), "an answer without one of result and error");
    }
    after_answers_sent(server);
  }
  if (!server.exit) {
    const std::vector<std::string> a = frames_as_text(all), b = frames_as_text(pieces_frames);
    fuzz_check(a == b, "the frames depend on where the stream was cut");
  }
  return 0;
}

// Taking the client's byte stream apart into message bodies, with the limits that keep a bad
// stream from holding memory: a header block of at most kMaxHeaderBytes, a body of at most
// kMaxMessageBytes; after a bad header the bytes up to the next line that begins a header
// ("Content-Length:") are dropped.
#include "lsp/framing.h"

#include <algorithm>

#include "base/ascii.h"

namespace {

constexpr std::string_view kLengthField = "CONTENT-LENGTH";
constexpr std::string_view kLengthHeader = "CONTENT-LENGTH:";
// A length of more digits than this cannot be a body anyone sends.
constexpr size_t kMaxLengthDigits = 19;

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_upper(text[i]) != prefix[i]) return false;
  return true;
}

bool is_token_char(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != ':' && c != '(' && c != ')' && c != ',' && c != '/' && c != ';' &&
         c != '<' && c != '=' && c != '>' && c != '?' && c != '@' && c != '[' && c != '\\' && c != ']' &&
         c != '{' && c != '}' && c != '"';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The header block at the head of |buffer| taken apart.
enum class HeaderState { kIncomplete, kBad, kDone };
struct Header {
  size_t size = 0;     // bytes of the block, its empty line included; of a bad one, the bytes
                       // that the search for the next header passes over (0: the first)
  uint64_t length = 0; // the body's length
  std::string problem;
};

HeaderState parse_header(std::string_view buffer, Header& header) {
  bool have_length = false;
  bool have_field = false;
  size_t pos = 0;
  while (true) {
    const size_t end = buffer.find('\n', pos);
    if (end == std::string_view::npos) {
      if (buffer.size() > kMaxHeaderBytes) {
        header.problem = "a message header of more than " + std::to_string(kMaxHeaderBytes) + " bytes";
        return HeaderState::kBad;
      }
      // A line that cannot become a field is bad at once, without waiting for its end.
      std::string_view rest = buffer.substr(pos);
      if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
      const size_t name_end = std::min(rest.find(':'), rest.size());
      for (size_t i = 0; i < name_end; ++i)
        if (!is_token_char(static_cast<unsigned char>(rest[i]))) {
          header.problem = "a message header line that is no field (\"Name: value\")";
          return HeaderState::kBad;
        }
      return HeaderState::kIncomplete;
    }
    if (end + 1 > kMaxHeaderBytes) {
      header.problem = "a message header of more than " + std::to_string(kMaxHeaderBytes) + " bytes";
      return HeaderState::kBad;
    }
    std::string_view line = buffer.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (line.empty()) {
      if (!have_field) continue;  // stray line ends between two messages
      if (!have_length) {
        header.problem = "a message header without Content-Length";
        return HeaderState::kBad;
      }
      header.size = pos;
      return HeaderState::kDone;
    }
    const size_t colon = line.find(':');
    size_t name_size = 0;
    while (name_size < line.size() && is_token_char(static_cast<unsigned char>(line[name_size]))) ++name_size;
    if (colon == std::string_view::npos || colon == 0 || name_size != colon) {
      header.problem = "a message header line that is no field (\"Name: value\")";
      return HeaderState::kBad;
    }
    have_field = true;
    const std::string_view name = line.substr(0, colon);
    if (name.size() != kLengthField.size() || !starts_with_folded(name, kLengthField)) continue;
    const std::string_view value = trim(line.substr(colon + 1));
    if (value.empty() || value.size() > kMaxLengthDigits ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      header.problem = "a Content-Length that is no number of bytes";
      header.size = pos;
      return HeaderState::kBad;
    }
    uint64_t length = 0;
    for (char c : value) length = length * 10 + static_cast<uint64_t>(c - '0');
    if (have_length && length != header.length) {
      header.problem = "two Content-Length fields that differ";
      header.size = pos;  // the search goes on after the second
      return HeaderState::kBad;
    }
    header.length = length;
    have_length = true;
  }
}

// Drops the bytes of |reader| up to the next "Content-Length:", wherever it stands (a client
// writes the next header right after a body). Returns whether the buffer now begins with it.
bool resynchronise(FrameReader& reader) {
  std::string& b = reader.buffer;
  for (size_t at = 0; at < b.size(); ++at) {
    if (ascii_upper(b[at]) != kLengthHeader[0]) continue;
    const std::string_view rest = std::string_view(b).substr(at);
    if (starts_with_folded(rest, kLengthHeader)) {
      b.erase(0, at);
      reader.resync = false;
      return true;
    }
    if (rest.size() < kLengthHeader.size() && starts_with_folded(rest, kLengthHeader.substr(0, rest.size()))) {
      b.erase(0, at);  // may still grow into the header
      return false;
    }
  }
  b.clear();
  return false;
}

}  // namespace

void frame_feed(FrameReader& reader, std::string_view bytes) {
  if (reader.skip > 0) {
    const uint64_t dropped = std::min<uint64_t>(reader.skip, bytes.size());
    reader.skip -= dropped;
    bytes.remove_prefix(static_cast<size_t>(dropped));
  }
  reader.buffer.append(bytes);
}

bool frame_next(FrameReader& reader, Frame& frame) {
  std::string& b = reader.buffer;
  if (reader.skip > 0) return false;
  if (reader.resync && !resynchronise(reader)) return false;
  Header header;
  switch (parse_header(b, header)) {
    case HeaderState::kIncomplete:
      return false;
    case HeaderState::kBad: {
      frame = Frame{FrameKind::kBadHeader, "", header.problem};
      // At least its first byte goes, so that the search finds the next header, not this one
      // again; a bad length's line goes whole. A field name that is no field may hide the next
      // header behind it (a body sent without one), so the search goes on right after it.
      b.erase(0, std::max(header.size, std::min(b.find_first_not_of("\r\n"), b.size() - 1) + 1));
      reader.resync = true;
      return true;
    }
    case HeaderState::kDone:
      break;
  }
  if (header.length > kMaxMessageBytes) {
    b.erase(0, header.size);
    const uint64_t held = std::min<uint64_t>(header.length, b.size());
    b.erase(0, static_cast<size_t>(held));
    reader.skip = header.length - held;
    frame = Frame{FrameKind::kTooLarge, "",
                  "a message of " + std::to_string(header.length) + " bytes, more than the " +
                      std::to_string(kMaxMessageBytes / (1024 * 1024)) + " MiB accepted"};
    return true;
  }
  if (b.size() - header.size < header.length) return false;
  frame = Frame{FrameKind::kBody, b.substr(header.size, static_cast<size_t>(header.length)), ""};
  b.erase(0, header.size + static_cast<size_t>(header.length));
  return true;
}

std::string frame_end_problem(const FrameReader& reader) {
  if (reader.skip > 0) return "the input ended inside a refused message";
  const bool only_line_ends =
      std::all_of(reader.buffer.begin(), reader.buffer.end(), [](char c) { return c == '\r' || c == '\n'; });
  if (reader.resync) return "the input ended without another message header after a bad one";
  if (!only_line_ends) return "the input ended inside a message";
  return "";
}

std::string frame_encode(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

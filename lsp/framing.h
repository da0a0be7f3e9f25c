// The base protocol's framing: a byte stream taken apart into message bodies, each led by a
// header block ("Content-Length: N\r\n\r\n"), and a body written out with its header. Bytes in,
// bodies out; nothing here reads or writes a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The largest body taken into memory; a larger one is refused and its bytes dropped as they
/// arrive, never held.
inline constexpr uint64_t kMaxMessageBytes = 64ull * 1024 * 1024;
/// The most bytes of one header block; a block that runs on past them is a bad header.
inline constexpr size_t kMaxHeaderBytes = 8 * 1024;

/// What frame_next found at the head of the stream.
enum class FrameKind {
  kBody,       // a whole message body
  kBadHeader,  // a header block that names no body length: the stream resynchronises
  kTooLarge,   // a body longer than kMaxMessageBytes: refused, its bytes dropped
};

struct Frame {
  FrameKind kind = FrameKind::kBody;
  std::string body;     // kBody: the message's bytes
  std::string problem;  // kBadHeader, kTooLarge: what was wrong, for a person
};

/// A stream being taken apart.
struct FrameReader {
  std::string buffer;     // bytes received and not yet taken
  uint64_t skip = 0;      // bytes of a refused body still to arrive and be dropped
  bool resync = false;    // after a bad header: bytes are dropped up to the next header line
};

/// Adds |bytes| received to the stream.
void frame_feed(FrameReader& reader, std::string_view bytes);

/// Takes the next frame from the bytes received so far. Returns false when they hold no whole
/// one yet.
bool frame_next(FrameReader& reader, Frame& frame);

/// At the end of the input: "" when it ended between messages, else what was cut short.
std::string frame_end_problem(const FrameReader& reader);

/// |body| with its header, as written to the client.
std::string frame_encode(std::string_view body);

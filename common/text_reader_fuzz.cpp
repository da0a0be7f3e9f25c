// Fuzzes the piece reader against a plain model of the text-mode rules: arbitrary bytes, read
// limits, seeks, rewinds and whole stored lines, searched for a 0x1A by the reader or by its
// caller. The bytes may stand behind a long run of filler lines, so that they fall on the
// boundaries of the reader's blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_util.h"
#include "common/text_reader.h"

namespace {

constexpr size_t kFillerUnit = 64 * 1024;  // filler lengths lie near multiples of this
constexpr size_t kMaxFillerUnits = 5;      // so the filler spans more than one block
constexpr size_t kFillerJitter = 1100;     // how far a filler length may lie off a multiple
constexpr size_t kMaxOps = 64;             // operations on one input
constexpr size_t kMaxPieces = 5000;        // pieces read from one input, drains included
constexpr int kFillerShare = 8;            // one input in this many has filler
constexpr size_t kMinFillerLine = 100;     // so that a drain gets through the filler within that
constexpr size_t kMaxLimit = 4 * kPieceMax;  // the largest read limit tried

// The stored bytes and a position: the reader as the text-mode rules describe it.
struct Model {
  std::string_view stored;
  int64_t pos = 0;
};

// The next piece by the rules: up to |max| delivered bytes and the first line end, CR LF
// delivered as '\n' and never split, nothing from a 0x1A on. Up to its end a piece delivers
// one byte for each stored byte, so it lies within the next |max| stored bytes.
std::string model_next(Model& m, size_t max) {
  const std::string_view s = m.stored;
  if (static_cast<uint64_t>(m.pos) >= s.size()) return {};
  const size_t from = static_cast<size_t>(m.pos);
  const size_t window = std::min(max, s.size() - from);
  const std::string_view part = s.substr(from, window);
  const size_t stop = std::min(part.find('\n'), part.find('\x1a'));
  std::string piece;
  if (stop != std::string_view::npos && s[from + stop] == '\x1a') {
    piece = s.substr(from, stop);
    m.pos = static_cast<int64_t>(from + stop);
  } else if (stop != std::string_view::npos) {  // a line end in the window
    bool pair = stop > 0 && s[from + stop - 1] == '\r';
    piece = std::string(s.substr(from, pair ? stop - 1 : stop)) + '\n';
    m.pos = static_cast<int64_t>(from + stop + 1);
  } else if (s[from + window - 1] == '\r' && from + window < s.size() && s[from + window] == '\n') {
    piece = std::string(s.substr(from, window - 1)) + '\n';  // the pair just fits
    m.pos = static_cast<int64_t>(from + window + 1);
  } else {
    piece = s.substr(from, window);
    m.pos = static_cast<int64_t>(from + window);
  }
  return piece;
}

enum class OpKind { kNext, kDrain, kSeek, kRewind, kLines, kUnsearchedLines };

struct Op {
  OpKind kind;
  size_t limit = kPieceMax;  // kNext, kDrain
  int seek_kind = 0;         // kSeek: how |value| becomes a position
  int64_t value = 0;
};

size_t pick_limit(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return kPieceMax;
    case 1: return kTitleMax;
    case 2: return in.ConsumeIntegralInRange<size_t>(1, 4);
    default: return in.ConsumeIntegralInRange<size_t>(1, kMaxLimit);
  }
}

// The seek position of |op| in a file of |size| stored bytes whose first |filler| are filler.
int64_t seek_position(const Op& op, size_t filler, size_t size) {
  switch (op.seek_kind) {
    case 0: return static_cast<int64_t>(static_cast<uint64_t>(op.value) % (size + 5));
    case 1: return static_cast<int64_t>(filler) + op.value % static_cast<int64_t>(kFillerJitter);
    case 2: return static_cast<int64_t>(kFillerUnit) * (op.value & 15) + (op.value >> 4) % 4;
    default: return op.value;  // anything, negative and far past the end included
  }
}

// Lines of 'x' of one length with one kind of line end, cut to |length| bytes.
std::string filler_lines(size_t length, size_t line_length, bool crlf) {
  std::string line(line_length, 'x');
  line += crlf ? "\r\n" : "\n";
  std::string filler;
  filler.reserve(length + line.size());
  while (filler.size() < length) filler += line;
  filler.resize(length);
  return filler;
}

[[noreturn]] void mismatch(size_t op, const char* what, const std::string& want, std::string_view got,
                           int64_t want_pos, int64_t got_pos) {
  fprintf(stderr, "op %zu (%s): want %zu bytes at %lld, got %zu bytes at %lld\n", op, what, want.size(),
          static_cast<long long>(want_pos), got.size(), static_cast<long long>(got_pos));
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string file;
  // One input in kFillerShare has filler: every seek in a large file costs a whole block read.
  if (in.ConsumeIntegralInRange<int>(1, kFillerShare) == 1) {
    size_t units = in.ConsumeIntegralInRange<size_t>(1, kMaxFillerUnits);
    size_t below = in.ConsumeIntegralInRange<size_t>(0, kFillerJitter);
    size_t line_length = in.ConsumeIntegralInRange<size_t>(kMinFillerLine, 2 * kPieceMax);
    file = filler_lines(units * kFillerUnit - below, line_length, in.ConsumeBool());
  }
  const size_t filler = file.size();
  std::vector<Op> ops(in.ConsumeIntegralInRange<size_t>(0, kMaxOps));
  for (Op& op : ops) {
    op.kind = static_cast<OpKind>(in.ConsumeIntegralInRange(0, 5));
    if (op.kind == OpKind::kNext || op.kind == OpKind::kDrain) op.limit = pick_limit(in);
    if (op.kind == OpKind::kSeek) {
      op.seek_kind = in.ConsumeIntegralInRange(0, 3);
      op.value = in.ConsumeIntegral<int64_t>();
    }
  }
  file += in.ConsumeRemainingBytesAsString();

  static TextReader reader;  // one block buffer for every input
  if (!reader_open(reader, fuzz_write_scratch("input", file))) abort();
  Model model{file};
  size_t pieces = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    switch (op.kind) {
      case OpKind::kNext:
      case OpKind::kDrain:
        do {
          std::string want = model_next(model, op.limit);
          std::string_view got = reader_next(reader, op.limit);
          if (got != want || reader_tell(reader) != model.pos)
            mismatch(i, "next", want, got, model.pos, reader_tell(reader));
          if (want.empty()) break;
        } while (op.kind == OpKind::kDrain && ++pieces < kMaxPieces);
        ++pieces;
        break;
      case OpKind::kSeek: {
        int64_t to = seek_position(op, filler, file.size());
        bool ok = reader_seek(reader, to);
        if (ok != (to >= 0)) mismatch(i, "seek result", "", "", to, reader_tell(reader));
        if (ok) model.pos = to;
        if (reader_tell(reader) != model.pos) mismatch(i, "seek", "", "", model.pos, reader_tell(reader));
        break;
      }
      case OpKind::kRewind:
        reader_rewind(reader);
        model.pos = 0;
        if (reader_tell(reader) != 0) mismatch(i, "rewind", "", "", 0, reader_tell(reader));
        break;
      case OpKind::kLines:
      case OpKind::kUnsearchedLines: {
        // Whole stored lines from the position on, which split into the pieces reader_next
        // would have delivered. Unsearched ones are cut by the caller at their first 0x1A, as
        // the builder does: the lines before the one that holds it, then reader_end_at.
        const size_t from = static_cast<size_t>(std::min<uint64_t>(model.pos, file.size()));
        const bool unsearched = op.kind == OpKind::kUnsearchedLines;
        RawLines lines = unsearched ? reader_unsearched_lines(reader) : reader_lines(reader);
        const std::string stored(lines.data, lines.size);
        const std::string want(file.substr(from, lines.size));
        const size_t mark = stored.find('\x1a');
        bool whole = stored.empty() || (stored.back() == '\n' && (unsearched || mark == std::string::npos));
        if (stored != want || !whole) mismatch(i, "lines", want, stored, model.pos, reader_tell(reader));
        size_t size = lines.size;
        if (mark != std::string::npos) {
          const size_t lf = mark == 0 ? std::string::npos : stored.rfind('\n', mark);
          size = lf == std::string::npos ? 0 : lf + 1;
          reader_end_at(reader, lines.data + size, lines.data + mark);
        }
        for (size_t at = 0; at < size;) {
          size_t end = stored.find('\n', at) + 1;
          std::string_view line = deliver_line(lines.data + at, end - at);
          for (size_t k = 0; k < line.size(); k += kPieceMax) {
            std::string piece = model_next(model, kPieceMax);
            if (line.substr(k, kPieceMax) != piece)
              mismatch(i, "lines split", piece, line.substr(k, kPieceMax), model.pos, -1);
          }
          at = end;
        }
        if (reader_tell(reader) != model.pos) mismatch(i, "lines end", "", "", model.pos, reader_tell(reader));
        ++pieces;
        break;
      }
    }
    if (pieces >= kMaxPieces) break;
  }
  reader_close(reader);
  return 0;
}

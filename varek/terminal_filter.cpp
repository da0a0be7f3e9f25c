// The caret notation of control bytes, with SGR sequences let through as `less -R` lets them,
// and C1 controls of raw Shift-JIS or UTF-8 text shown as '?'.
#include "varek/terminal_filter.h"

#include "common/text.h"

namespace {

constexpr char kEscape = 0x1B;

bool is_control(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (b < 0x20 && c != '\t' && c != '\n') || b == 0x7F;
}

bool is_parameter(char c) { return c >= 0x30 && c <= 0x3F; }

void put_caret(char c, std::string& out) {
  out += '^';
  out += static_cast<char>(c ^ 0x40);
}

bool is_c1(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

// A one-byte character of raw Shift-JIS, or a byte of no UTF-8 character: a C1 control shows
// as '?'.
void put_single(unsigned char b, std::string& out) { out += is_c1(b) ? '?' : static_cast<char>(b); }

// What utf8_length returns when |bytes| end within a character that may still be well formed.
constexpr int kCutShort = -1;

// The length of the well-formed UTF-8 character that begins at |pos| of |bytes| with a byte
// from 0x80 up: 2 to 4, 0 when none begins there (a stray continuation byte, an overlong form,
// a surrogate, beyond U+10FFFF), or kCutShort.
int utf8_length(std::string_view bytes, size_t pos) {
  const unsigned char b = static_cast<unsigned char>(bytes[pos]);
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) return kCutShort;
    const unsigned char c = static_cast<unsigned char>(bytes[pos + i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// pass_run over UTF-8: U+0080-U+009F (0xC2 0x80 to 0xC2 0x9F) and a byte 0x80-0x9F that is no
// part of a well-formed character show as '?'; the start of a character at the end is held.
size_t pass_utf8_run(TerminalFilter& filter, std::string_view bytes, size_t pos, std::string& out) {
  size_t end = pos;
  while (end < bytes.size() && !is_control(bytes[end])) {
    const unsigned char b = static_cast<unsigned char>(bytes[end]);
    if (b < 0x80) {
      ++end;
      continue;
    }
    const int length = utf8_length(bytes, end);
    if (length == kCutShort) {
      out.append(bytes.substr(pos, end - pos));
      filter.partial.assign(bytes.substr(end));
      return bytes.size();
    }
    const size_t size = length > 0 ? static_cast<size_t>(length) : 1;
    const bool c1 = length == 2 ? b == 0xC2 && static_cast<unsigned char>(bytes[end + 1]) <= 0x9F : length == 0 && is_c1(b);
    if (c1) {
      out.append(bytes.substr(pos, end - pos));
      out += '?';
      pos = end + size;
    }
    end += size;
  }
  out.append(bytes.substr(pos, end - pos));
  return end;
}

// Appends the bytes from |pos| of |bytes| that pass up to the next control byte, marking the
// C1 controls that |filter|'s walk finds (with kShiftJis one-byte characters from 0x80 to 0x9F;
// a lead byte at the end is held in |filter|). Returns where it stopped.
size_t pass_run(TerminalFilter& filter, std::string_view bytes, size_t pos, std::string& out) {
  size_t end = pos;
  if (filter.walk == C1Walk::kUtf8) return pass_utf8_run(filter, bytes, pos, out);
  if (filter.walk == C1Walk::kNone || filter.walk == C1Walk::kEvery) {
    const bool every = filter.walk == C1Walk::kEvery;
    for (; end < bytes.size() && !is_control(bytes[end]); ++end) {
      if (!every || !is_c1(static_cast<unsigned char>(bytes[end]))) continue;
      out.append(bytes.substr(pos, end - pos));
      out += '?';
      pos = end + 1;
    }
    out.append(bytes.substr(pos, end - pos));
    return end;
  }
  while (end < bytes.size() && !is_control(bytes[end])) {
    unsigned char b = static_cast<unsigned char>(bytes[end]);
    if (b < 0x80) {
      ++end;
    } else if (is_sjis_lead(b) && end + 1 == bytes.size()) {
      out.append(bytes.substr(pos, end - pos));
      filter.lead = b;
      return bytes.size();
    } else if (is_sjis_lead(b) && is_sjis_trail(static_cast<unsigned char>(bytes[end + 1]))) {
      end += 2;
    } else if (is_c1(b)) {
      out.append(bytes.substr(pos, end - pos));
      out += '?';
      pos = ++end;
    } else {
      ++end;
    }
  }
  out.append(bytes.substr(pos, end - pos));
  return end;
}

// The held bytes as text: the ESC in caret notation, then '[' and the parameters, all printable.
void release(TerminalFilter& filter, std::string& out) {
  put_caret(filter.held[0], out);
  out.append(filter.held, 1);
  filter.held.clear();
}

// Whether |c| continues the held sequence (and is then held or, as its final 'm', passed with
// it); otherwise the held bytes are released and |c| is left to the caller.
bool continue_sequence(TerminalFilter& filter, char c, std::string& out) {
  std::string& held = filter.held;
  if (held.size() == 1) {
    if (c != '[') {
      release(filter, out);
      return false;
    }
    held += c;
    return true;
  }
  if (is_parameter(c) && held.size() - 2 < kMaxSgrParameters) {
    held += c;
    return true;
  }
  if (c != 'm') {
    release(filter, out);
    return false;
  }
  out += held;
  out += c;
  held.clear();
  return true;
}

}  // namespace

void filter_for_terminal(TerminalFilter& filter, std::string_view bytes, std::string& out) {
  if (!filter.partial.empty() && !bytes.empty()) {
    // The UTF-8 character that the last piece began, walked again with what follows it.
    const std::string joined = filter.partial + std::string(bytes);
    filter.partial.clear();
    filter_for_terminal(filter, joined, out);
    return;
  }
  size_t pos = 0;
  if (filter.lead != 0 && !bytes.empty()) {
    // The character that the last piece began: two bytes with a trail byte, else one.
    if (is_sjis_trail(static_cast<unsigned char>(bytes[0]))) {
      out += static_cast<char>(filter.lead);
      out += bytes[pos++];
    } else {
      put_single(filter.lead, out);
    }
    filter.lead = 0;
  }
  while (pos < bytes.size()) {
    if (!filter.held.empty() && continue_sequence(filter, bytes[pos], out)) {
      ++pos;
      continue;
    }
    // A run of bytes that pass, then one control byte.
    size_t end = pass_run(filter, bytes, pos, out);
    if (end == bytes.size()) break;
    if (bytes[end] == kEscape)
      filter.held = kEscape;
    else
      put_caret(bytes[end], out);
    pos = end + 1;
  }
}

void finish_for_terminal(TerminalFilter& filter, std::string& out) {
  if (!filter.held.empty()) release(filter, out);
  if (filter.lead != 0) put_single(filter.lead, out);
  filter.lead = 0;
  for (char c : filter.partial) put_single(static_cast<unsigned char>(c), out);
  filter.partial.clear();
}

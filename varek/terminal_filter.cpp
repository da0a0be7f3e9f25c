// The caret notation of control bytes, with SGR sequences let through as `less -R` lets them,
// and C1 bytes of raw Shift-JIS text shown as '?'.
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

// A one-byte character of raw Shift-JIS: a C1 control shows as '?'.
void put_single(unsigned char b, std::string& out) { out += is_c1(b) ? '?' : static_cast<char>(b); }

// Appends the bytes from |pos| of |bytes| that pass up to the next control byte, walking
// characters and marking one-byte ones from 0x80 to 0x9F when |filter| marks C1 bytes; a lead
// byte at the end is held in |filter|. Returns where it stopped.
size_t pass_run(TerminalFilter& filter, std::string_view bytes, size_t pos, std::string& out) {
  size_t end = pos;
  if (!filter.marks_c1) {
    while (end < bytes.size() && !is_control(bytes[end])) ++end;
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
}

// The caret notation of control bytes, with SGR sequences let through as `less -R` lets them.
#include "lookup/terminal_filter.h"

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
  while (pos < bytes.size()) {
    if (!filter.held.empty() && continue_sequence(filter, bytes[pos], out)) {
      ++pos;
      continue;
    }
    // A run of bytes that pass as they are, then one control byte.
    size_t end = pos;
    while (end < bytes.size() && !is_control(bytes[end])) ++end;
    out.append(bytes.substr(pos, end - pos));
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
}

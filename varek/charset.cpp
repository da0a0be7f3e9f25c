// iconv(3) conversions, opened once per run; the manual side is always CP932.
#include "varek/charset.h"

#include <iconv.h>

#include <cerrno>

#include "common/text.h"

namespace {

// Converts [in, in + size) as far as it goes; returns the bytes consumed. |stopped| tells why it
// ended early: EILSEQ for a byte or character it cannot convert, EINVAL for a cut character.
size_t convert_run(iconv_t cd, const char* in, size_t size, std::string& out, int& stopped) {
  char* src = const_cast<char*>(in);
  size_t left = size;
  char buf[4096];
  stopped = 0;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    stopped = errno;
    break;
  }
  return size - left;
}

// Appends what brings |cd| back to its initial shift state (ISO-2022-JP's return to ASCII; nothing
// for a character set without shift states) and resets it there.
void return_to_initial_state(iconv_t cd, std::string& out) {
  char buf[64];
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
}

void close_conversion(iconv_t& cd) {
  if (cd != kNoConversion) iconv_close(cd);
  cd = kNoConversion;
}

}  // namespace

IconvHandle::~IconvHandle() { close_conversion(cd); }

std::optional<std::string> charset_of_locale(const std::optional<std::string>& codeset) {
  if (!codeset || codeset->empty() || codeset_is_sjis(*codeset)) return std::nullopt;
  // The names the C and POSIX locales report for ASCII, and its common aliases.
  for (std::string_view ascii : {"ANSI_X3.4-1968", "ANSI_X3.4-1986", "ASCII", "US-ASCII", "ISO646-US"})
    if (equal_ignoring_ascii_case(*codeset, ascii)) return std::nullopt;
  return codeset;
}

C1Walk c1_walk_of_charset(std::string_view name) {
  if (equal_ignoring_ascii_case(name, "UTF-8") || equal_ignoring_ascii_case(name, "UTF8")) return C1Walk::kUtf8;
  if (codeset_is_sjis(name)) return C1Walk::kShiftJis;
  return C1Walk::kEvery;
}

bool charset_open(const std::string& name, KeywordConversion& keywords,
                  TerminalConversion& output) {
  iconv_t to_terminal = iconv_open(name.c_str(), "CP932");
  iconv_t to_manual = iconv_open("CP932", name.c_str());
  if (to_terminal == kNoConversion || to_manual == kNoConversion) {
    close_conversion(to_terminal);
    close_conversion(to_manual);
    return false;
  }
  close_conversion(keywords.to_manual.cd);
  close_conversion(output.to_terminal.cd);
  keywords.to_manual.cd = to_manual;
  output.to_terminal.cd = to_terminal;
  output.pending.clear();
  return true;
}

bool conversion_active(const TerminalConversion& output) { return output.to_terminal.cd != kNoConversion; }

std::string keyword_to_manual_charset(const KeywordConversion& keywords, std::string_view keyword) {
  if (keywords.to_manual.cd == kNoConversion) return std::string(keyword);
  iconv(keywords.to_manual.cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  int stopped = 0;
  size_t done = convert_run(keywords.to_manual.cd, keyword.data(), keyword.size(), out, stopped);
  if (done != keyword.size() || stopped) return std::string(keyword);
  return out;
}

void convert_to_terminal(TerminalConversion& output, std::string_view bytes, std::string& out) {
  std::string joined;
  if (!output.pending.empty()) {
    joined = output.pending + std::string(bytes);
    output.pending.clear();
    bytes = joined;
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    int stopped = 0;
    pos += convert_run(output.to_terminal.cd, bytes.data() + pos, bytes.size() - pos, out, stopped);
    if (stopped == EINVAL) {  // a character cut at the end waits for the rest
      output.pending.assign(bytes.substr(pos));
      return;
    }
    if (stopped == EILSEQ) {
      // One '?' for the character as the Shift-JIS walk sees it: a lead and trail byte pair, or
      // a single byte. The '?' and what follows it are in the initial state (ASCII), so a
      // stateful target leaves its double-byte mode first.
      return_to_initial_state(output.to_terminal.cd, out);
      out += '?';
      pos += sjis_char_length(bytes, pos);
    }
  }
}

void finish_to_terminal(TerminalConversion& output, std::string& out) {
  if (output.to_terminal.cd != kNoConversion) return_to_initial_state(output.to_terminal.cd, out);
  out.append(output.pending.size(), '?');
  output.pending.clear();
}

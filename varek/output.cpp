// Result output: page text and listing lines to the sink, with control bytes made visible on a
// terminal and converted for it when a character set is set; messages on standard error.
#include "varek/output.h"

#include "platform/platform.h"
#include "varek/messages.h"

namespace {

// Writes |bytes|, already filtered, converted when a character set is active.
void put_converted(Output& out, std::string_view bytes) {
  if (!conversion_open(out.conversion)) {
    writer_put(*out.sink, bytes);
    return;
  }
  out.converted.clear();
  convert_text(out.conversion, bytes, out.converted);
  writer_put(*out.sink, out.converted);
}

// |bytes|, complete in themselves, as the terminal filter passes them: a fresh filter, so that
// nothing held back from them or before them reaches another text.
std::string filtered_whole(const Output& out, std::string_view bytes) {
  TerminalFilter filter;
  // The host's bytes (file names, keywords as typed, messages) are never converted: their C1
  // controls are marked here, by the terminal's character set, whatever the manuals' bytes get.
  filter.walk = out.host_walk;
  std::string text;
  filter_for_terminal(filter, bytes, text);
  finish_for_terminal(filter, text);
  return text;
}

}  // namespace

void out_write_host_bytes(Output& out, std::string_view bytes) {
  if (!out.filter_controls) {
    writer_put(*out.sink, bytes);
    return;
  }
  writer_put(*out.sink, filtered_whole(out, bytes));
}

void out_write(Output& out, std::string_view bytes) {
  if (!out.filter_controls) {
    put_converted(out, bytes);
    return;
  }
  // The manual's own bytes are filtered, before any conversion, so that the rule does not
  // depend on the character set. A conversion makes C1 bytes '?' itself; raw bytes need the
  // filter for that.
  out.filter.walk = conversion_open(out.conversion) ? C1Walk::kNone : C1Walk::kShiftJis;
  out.filtered.clear();
  filter_for_terminal(out.filter, bytes, out.filtered);
  put_converted(out, out.filtered);
}

void out_finish(Output& out) {
  if (out.filter_controls) {
    out.filtered.clear();
    finish_for_terminal(out.filter, out.filtered);
    put_converted(out, out.filtered);
  }
  if (!conversion_open(out.conversion)) return;
  out.converted.clear();
  finish_conversion(out.conversion, out.converted);
  writer_put(*out.sink, out.converted);
}

void flush_standard_output(Output& out) {
  if (out.standard_output.fd >= 0) writer_flush(out.standard_output);
}

void message(Output& out, std::string_view text) {
  flush_standard_output(out);
  if (out.filter_messages) {
    const std::string shown = filtered_whole(out, text);
    host_write_all(kStderrDescriptor, shown.data(), shown.size());
    return;
  }
  host_write_all(kStderrDescriptor, text.data(), text.size());
}

void out_of_memory() {
  host_write_all(kStderrDescriptor, kOutOfMemoryText.data(), kOutOfMemoryText.size());
  host_exit_now(1);
}

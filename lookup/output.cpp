// Result output: page text and listing lines to out_stream, with control bytes made visible on a
// terminal and converted for it when a character set is set; messages on standard error.
#include "lookup/output.h"

#include "lookup/charset.h"
#include "lookup/terminal_filter.h"
#include "platform/platform.h"

TextWriter* out_stream = nullptr;
bool out_filters_controls = false;

namespace {

TextWriter stdout_writer_storage;

TerminalFilter filter;  // state across pieces: an SGR sequence may span two of them
std::string filtered;   // reused for every filtered piece
std::string converted;  // reused for every conversion

// Writes |bytes|, already filtered, converted when a character set is active.
void put_converted(std::string_view bytes) {
  if (!charset_active()) {
    writer_put(*out_stream, bytes);
    return;
  }
  converted.clear();
  convert_to_terminal(bytes, converted);
  writer_put(*out_stream, converted);
}

}  // namespace

void out_write(std::string_view bytes) {
  if (!out_filters_controls) {
    put_converted(bytes);
    return;
  }
  // The manual's own bytes are filtered, before any conversion, so that the rule does not
  // depend on the character set. A conversion makes C1 bytes '?' itself; raw bytes need the
  // filter for that.
  filter.marks_c1 = !charset_active();
  filtered.clear();
  filter_for_terminal(filter, bytes, filtered);
  put_converted(filtered);
}

void out_finish() {
  if (out_filters_controls) {
    filtered.clear();
    finish_for_terminal(filter, filtered);
    put_converted(filtered);
  }
  if (!charset_active()) return;
  converted.clear();
  finish_to_terminal(converted);
  writer_put(*out_stream, converted);
}

TextWriter* stdout_writer() {
  if (stdout_writer_storage.fd < 0) writer_attach(stdout_writer_storage, kStdoutDescriptor);
  return &stdout_writer_storage;
}

void message(std::string_view text) {
  if (stdout_writer_storage.fd >= 0) writer_flush(stdout_writer_storage);
  host_write_all(kStderrDescriptor, text.data(), text.size());
}

void out_of_memory() {
  message("Can't allocate memory.\n");
  host_exit_now(1);
}

// Result output: page text and listing lines to out_stream, converted for the terminal when a
// character set is set.
#include "lookup/output.h"

#include "lookup/charset.h"
#include "lookup/options.h"

namespace {

std::string converted;  // reused for every conversion

}  // namespace

void out_write(std::string_view bytes) {
  if (!charset_active()) {
    writer_put(*out_stream, bytes);
    return;
  }
  converted.clear();
  convert_to_terminal(bytes, converted);
  writer_put(*out_stream, converted);
}

void out_finish() {
  if (!charset_active()) return;
  converted.clear();
  finish_to_terminal(converted);
  writer_put(*out_stream, converted);
}

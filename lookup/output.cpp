// Result output: page text and listing lines to out_stream.
#include "lookup/output.h"

#include "lookup/options.h"

void out_write(std::string_view bytes) { writer_put(*out_stream, bytes); }

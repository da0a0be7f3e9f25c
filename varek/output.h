// Everything the lookup prints: results on their way to the current keyword's sink, messages on
// standard error, and the end of the program when memory runs out.
#pragma once

#include <string>
#include <string_view>

#include "common/text_writer.h"
#include "varek/charset.h"
#include "varek/terminal_filter.h"

/// Where the results of the current keyword go, and the two transforms on their way: control
/// bytes made visible for a terminal first, then the conversion to its character set.
struct Output {
  TextWriter standard_output;      // attached in direct output; flushed before every message
  TextWriter* sink = nullptr;      // the current keyword's results: standard output or a temporary file
  bool filter_controls = false;    // direct output to a terminal: control bytes made visible
  bool filter_messages = false;    // standard error is a terminal: the same for messages
  TerminalFilter filter;           // state across pieces: an SGR sequence may span two of them
  C1Walk host_walk = C1Walk::kShiftJis;  // how the host's bytes, never converted, are walked for C1
                                         // controls: by the terminal's character set
  TextConversion conversion;       // to the terminal's character set; none for the manuals' bytes
  std::string filtered;            // reused for every filtered piece
  std::string converted;           // reused for every conversion
};

/// Writes page text or a listing line to |out|'s sink.
void out_write(Output& out, std::string_view bytes);

/// Ends the output of one keyword: writes what the terminal filter and the conversion still hold
/// back, and leaves a stateful character set in its initial state.
void out_finish(Output& out);

/// Writes |bytes| that are no manual text (a file name: the host's bytes) to |out|'s sink:
/// through the terminal filter as out_write sends them, never converted.
void out_write_host_bytes(Output& out, std::string_view bytes);

/// Writes |text| to standard error, after what |out| holds for standard output; through the
/// terminal filter when standard error is a terminal (a message names files and keywords).
void message(Output& out, std::string_view text);

/// Writes what |out| holds for standard output, if it is attached.
void flush_standard_output(Output& out);

/// Ends the program with status 1 after "Can't allocate memory." on standard error.
[[noreturn]] void out_of_memory();

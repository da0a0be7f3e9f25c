// Everything the lookup prints: results on their way to out_stream, messages on standard error,
// and the end of the program when memory runs out.
#pragma once

#include <new>
#include <string_view>

#include "common/text_writer.h"

extern TextWriter* out_stream;  // receives every result: standard output or a temporary file
extern bool out_filters_controls;  // direct output to a terminal: control bytes made visible

/// Writes page text or a listing line to out_stream.
void out_write(std::string_view bytes);

/// Ends the output of one keyword: writes what the terminal filter and a conversion still hold
/// back, and leaves a stateful character set in its initial state.
void out_finish();

/// The writer for standard output, attached on first use.
TextWriter* stdout_writer();

/// Writes |text| to standard error, after what is pending for standard output.
void message(std::string_view text);

/// Ends the program with status 1 after "Can't allocate memory.".
[[noreturn]] void out_of_memory();

/// A new T built from |args|; ends the program when memory is exhausted, never returns null.
template <typename T, typename... Args>
T* must_alloc(Args&&... args) {
  T* p = new (std::nothrow) T{static_cast<Args&&>(args)...};
  if (!p) out_of_memory();
  return p;
}

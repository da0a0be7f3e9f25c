// Everything the lookup prints for a person passes through here on its way to out_stream.
#pragma once

#include <string_view>

/// Writes page text or a listing line to out_stream.
void out_write(std::string_view bytes);

/// Ends the output of one keyword: writes what the terminal filter and a conversion still hold
/// back, and leaves a stateful character set in its initial state.
void out_finish();

// The host's character set conversions (iconv): opened by name, fed bytes, reset. What a byte
// that cannot be converted becomes is decided above this seam.
#pragma once

#include <cstddef>
#include <string>

/// A conversion that is not open.
inline void* const kNoHostConversion = reinterpret_cast<void*>(-1);

/// Opens a conversion from the character set |from| to |to|, or kNoHostConversion when the host
/// knows neither or cannot convert between them.
void* host_conversion_open(const char* to, const char* from);

/// Closes |cd| (nothing for kNoHostConversion).
void host_conversion_close(void* cd);

/// Why host_convert ended before the end of its input.
enum class ConvertStop {
  kNone,        // every byte was converted
  kInvalid,     // a byte or character that cannot be converted
  kIncomplete,  // a character cut at the end of the input
};

/// Converts in[0, size) as far as it goes, appending to |out|. Returns the bytes consumed;
/// |stop| says why it ended early.
size_t host_convert(void* cd, const char* in, size_t size, std::string& out, ConvertStop& stop);

/// Appends what returns |cd| to its initial shift state (ISO-2022-JP's return to ASCII;
/// nothing for a character set without shift states) and resets it there.
void host_conversion_reset(void* cd, std::string& out);

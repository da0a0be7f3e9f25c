// iconv(3) behind the conversion seam.
#include "platform/convert.h"

#include <iconv.h>

#include <cerrno>

void* host_conversion_open(const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  return cd == reinterpret_cast<iconv_t>(-1) ? kNoHostConversion : static_cast<void*>(cd);
}

void host_conversion_close(void* cd) {
  if (cd != kNoHostConversion) iconv_close(static_cast<iconv_t>(cd));
}

size_t host_convert(void* cd, const char* in, size_t size, std::string& out, ConvertStop& stop) {
  char* src = const_cast<char*>(in);
  size_t left = size;
  char buf[4096];
  stop = ConvertStop::kNone;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t rc = iconv(static_cast<iconv_t>(cd), &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    stop = errno == EINVAL ? ConvertStop::kIncomplete : ConvertStop::kInvalid;
    break;
  }
  return size - left;
}

void host_conversion_reset(void* cd, std::string& out) {
  char buf[64];
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(static_cast<iconv_t>(cd), nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
}

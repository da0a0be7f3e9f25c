// Fuzzes what turns a manual's bytes into a page: the entry text as HTML (only the server's own
// tags, balanced, in well-formed UTF-8), the width folding (a second fold changes nothing) and
// the URL encoding (decoding gives the bytes back).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz_util.h"
#include "lookup/lookup.h"
#include "web/render.h"

namespace {

// The tags that append_entry_html writes; every '<' of its output begins one of them.
constexpr std::string_view kTags[] = {"<span class=\"", "</span>", "<a class=\"see-also\" href=\"", "</a>"};

// Checks that every '<' and '>' of |html| belongs to one of kTags and that the tags nest.
void check_tags(std::string_view html) {
  int spans = 0;
  bool in_link = false;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '>') fuzz_check(false, "a '>' outside a tag");
    if (html[i] != '<') continue;
    size_t tag = 0;
    while (tag < std::size(kTags) && !html.substr(i).starts_with(kTags[tag])) ++tag;
    fuzz_check(tag < std::size(kTags), "a '<' that begins no tag of ours");
    if (tag == 0) ++spans;
    if (tag == 1) fuzz_check(--spans >= 0, "a </span> without its span");
    if (tag == 2) fuzz_check(!in_link && (in_link = true), "a link inside a link");
    if (tag == 3) fuzz_check(in_link && !(in_link = false), "a </a> without its link");
    const size_t end = tag == 0 || tag == 2 ? html.find("\">", i) : i + kTags[tag].size() - 1;
    fuzz_check(end != std::string_view::npos, "a tag without its end");
    i = tag == 0 || tag == 2 ? end + 1 : end;
  }
  fuzz_check(spans == 0 && !in_link, "a span or link left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string html;
  append_entry_html(bytes, [](std::string_view name) -> std::optional<std::string> {
    if (name.size() % 2 == 0) return std::nullopt;
    return "/n/" + url_encode(name);
  }, html);
  fuzz_check(is_utf8(html), "the entry's HTML is no UTF-8");
  check_tags(html);

  std::string once, twice;
  fold_for_search(bytes, once);
  fold_for_search(once, twice);
  fuzz_check(once == twice, "folding twice differs from folding once");

  fuzz_check(url_decode(url_encode(bytes), false) == std::string(bytes), "URL decoding loses bytes");
  return 0;
}

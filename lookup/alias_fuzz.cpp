// Fuzzes parse_aliases over arbitrary VALIAS values and find_alias over the names it made and
// arbitrary others: every alias is a piece of the value, and a lookup finds the first alias
// whose name equals but for ASCII letter case.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/alias.h"
#include "common/fuzz_util.h"

namespace {

constexpr int kMaxLookups = 16;  // arbitrary names looked up per input

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The manual of the first of |aliases| named |name| but for case, found by walking them.
const std::string* first_named(const std::vector<Alias>& aliases, std::string_view name) {
  for (const Alias& a : aliases)
    if (same_but_case(a.name, name)) return &a.manual;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string value = in.ConsumeRandomLengthString(4096);
  const std::vector<Alias> aliases = parse_aliases(value);

  // The aliases, put back together as name:manual pairs joined by ',', begin the value; each
  // name and manual is not empty, a name holds no ':' and a manual no ','.
  std::string rebuilt;
  for (const Alias& a : aliases) {
    fuzz_check(!a.name.empty() && !a.manual.empty(), "empty name or manual");
    fuzz_check(a.name.find(':') == std::string::npos, "':' in a name");
    fuzz_check(a.manual.find(',') == std::string::npos, "',' in a manual");
    if (!rebuilt.empty()) rebuilt += ',';
    rebuilt += a.name + ":" + a.manual;
  }
  fuzz_check(std::string_view(value).starts_with(rebuilt), "aliases are the value's pairs");
  // The pair after the last alias is malformed: parsing could not have gone on.
  if (rebuilt.size() < value.size()) {
    std::string_view rest = value;
    if (!rebuilt.empty()) {
      fuzz_check(value[rebuilt.size()] == ',', "the aliases end at a ','");
      rest.remove_prefix(rebuilt.size() + 1);
    }
    size_t colon = rest.find(':');
    fuzz_check(colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size() || rest[colon + 1] == ',',
          "the pair after the aliases is malformed");
  }

  for (const Alias& a : aliases) {
    std::string other_case = a.name;
    for (char& c : other_case)
      if (in.ConsumeBool() && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<char>(c ^ 0x20);
    const std::string* found = find_alias(aliases, other_case);
    fuzz_check(found == first_named(aliases, other_case) && found, "find_alias of a name");
  }
  for (int i = 0; i < kMaxLookups && in.remaining_bytes() > 0; ++i) {
    std::string name = in.ConsumeRandomLengthString(64);
    fuzz_check(find_alias(aliases, name) == first_named(aliases, name), "find_alias of any name");
  }
  return 0;
}

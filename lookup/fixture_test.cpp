#include "lookup/fixture_test.h"

#include <cstdio>

#include "common/index_line.h"
#include "common/test_util.h"
#include "lookup/lookup.h"

namespace {

std::string sjis(const std::string& utf8) { return to_sjis(utf8).value_or(utf8); }

// |text| with every '\n' stored as CR LF.
std::string dos(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

void write_fixture(const std::string& dir, const std::string& name, const std::vector<FixtureEntry>& entries) {
  std::string manual = "Test Manual\r\n";
  std::string index = name + ".MAN\n# SKIP DATA\n$BLANK_ONLY\nTest Manual\n# INDEX LIST\n";
  for (const FixtureEntry& e : entries) {
    int lines = 0;
    for (char c : e.text) lines += c == '\n';
    if (e.claimed_lines >= 0) lines = e.claimed_lines;
    index += format_index_line(static_cast<int64_t>(manual.size()), lines, sjis(e.names + " "), sjis(e.description));
    manual += dos(sjis(e.text));
  }
  write_file(dir + name + ".MAN", manual);
  write_file(dir + name + ".MDF.new", dos(index));
  std::rename((dir + name + ".MDF.new").c_str(), (dir + name + ".MDF").c_str());
}

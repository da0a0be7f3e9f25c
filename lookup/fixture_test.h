// A small manual and its index file for the tests of the catalog and of web/: entries written from UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One entry of a test manual, in UTF-8.
struct FixtureEntry {
  std::string names;        // "strcpy strncpy"
  std::string description;  // "文字列をコピーする"
  std::string text;         // its lines, each ending in '\n'
  int32_t claimed_lines = -1;  // the line count its index line claims; -1: its true one
};

/// Writes |dir|/|name|.MAN (Shift-JIS, CR LF) with a running header line and |entries| one
/// after the other, and |dir|/|name|.MDF indexing them, its index written to a temporary name
/// and renamed over the old one as mkmdf does.
void write_fixture(const std::string& dir, const std::string& name, const std::vector<FixtureEntry>& entries);

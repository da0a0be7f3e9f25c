// Helpers for tests: temporary directories, files, the environment, repeatable random numbers.
#pragma once

#include <cstdint>
#include <string>

#include "common/text_writer.h"

/// A fresh directory under the host's temporary directory, removed with its contents at the end.
struct ScopedTempDir {
  ScopedTempDir();
  ~ScopedTempDir();
  std::string path;  // ends in '/'
};

/// Writes |bytes| to |path|, replacing the file.
void write_file(const std::string& path, const std::string& bytes);

/// The whole content of |path|, or "" when it cannot be read.
std::string read_file(const std::string& path);

/// Opens |path| for writing as an index file is written (DOS text form, '\n' stored as CR LF),
/// creating or emptying it; writer_close closes it. Returns false when it cannot be opened.
bool open_text_writer(TextWriter& writer, const std::string& path);

/// Sets the environment variable |name| to |value|, or removes it when |value| is null.
void set_env(const char* name, const char* value);

/// A small generator for randomised tests that gives the same numbers on every host.
struct TestRandom {
  uint32_t seed;  // the generator's state
  /// The next number, from 0 to |n| - 1.
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  }
};

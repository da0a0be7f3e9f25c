// The lookup command's settings for one run: switches, environment, program directory, output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_writer.h"

/// The most temporary files handed to the pager in one run.
inline constexpr int kMaxKeptFiles = 32;
/// The highest number of a temporary file name.
inline constexpr int kMaxTempNumber = 998;
/// The longest base of a temporary file name, in bytes.
inline constexpr size_t kTempBaseMax = 8;

struct Options {
  bool direct_output = false;              // results go to standard output, not to the pager
  bool list_mode = false;                  // -k: list matching entries instead of printing pages
  bool fold_case = true;                   // match ASCII letters without regard to case
  bool manual_dir_only = false;            // -l: search the manual directory alone
  std::optional<std::string> manual_dir;   // VAREK, MAN or -l; absent when none is given
  std::string temp_dir;                    // where temporary files go, without a trailing '/'
  std::optional<std::string> pager;        // VPAGER or PAGER; absent when none or empty
  std::optional<std::string> charset;      // VCHARSET; empty for raw bytes, absent when not set
  bool filter_controls = false;            // direct output to a terminal: controls made visible
};

extern Options options;        // set at start-up by the driver, read by the lookup
extern std::string program_dir;  // directory of the running program, with its trailing '/'
extern TextWriter* out_stream;   // receives every result: standard output or a temporary file

/// Writes the banner and the usage line to standard error.
void print_usage();

/// The directory part of |path|, up to and including its last '/' or '\\' ("" when none).
std::string set_program_dir(std::string_view path);

/// Fills the manual directory, temporary directory, pager, alias and character set settings from
/// the environment.
void read_environment();

/// Sets the switch fields of |options| from the arguments. Returns the number of keyword
/// arguments, or 0 when the usage is to be shown.
int parse_options(int argc, const char* const* argv);

/// A name for a temporary file of |argument| that does not exist yet; the one with the highest
/// number when all exist.
std::string make_temp_name(std::string_view argument);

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

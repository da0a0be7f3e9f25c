// Temporary file names built from the keyword, and the table of the files on disk.
#include "varek/temp_files.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "varek/output.h"
#include "platform/platform.h"

namespace {

// The temporary files on disk: between two keywords exactly the kept ones, in keyword order,
// and while a keyword is looked up also the one being filled. The one mutable table at namespace
// scope in the lookup: a signal handler is handed no context, so the files it must remove have to
// be where it can reach them. Plain C strings and a counter the handler can read atomically, so
// that the signal handler can read them safely; every change is made with the signals held back.
char* files[kMaxKeptFiles + 1];
volatile std::sig_atomic_t file_count = 0;

bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string temp_name(std::string_view dir, const std::string& base, int number) {
  return std::string(dir) + "/" + base + "." + std::to_string(number);
}

}  // namespace

std::string temp_base(std::string_view argument) {
  size_t colon = argument.find(':');
  std::string_view keyword = colon == std::string_view::npos ? argument : argument.substr(colon + 1);
  std::string base(keyword.substr(0, kTempBaseMax));
  base = base.substr(0, base.find('.'));
  for (char& c : base)
    if (!is_name_byte(c)) c = '_';
  if (base.empty()) base = "_";
  return base;
}

TempCreation create_temp_file(TextWriter& file, const std::string& name) {
  char* copy = new (std::nothrow) char[name.size() + 1];
  if (!copy) out_of_memory();
  memcpy(copy, name.c_str(), name.size() + 1);
  host_hold_termination(true);
  bool created = writer_create_new(file, name);
  const bool taken = !created && errno == EEXIST;
  if (created) {
    files[file_count] = copy;
    file_count = file_count + 1;
  }
  host_hold_termination(false);
  if (created) return TempCreation::kCreated;
  delete[] copy;
  return taken ? TempCreation::kTaken : TempCreation::kFailed;
}

bool create_temp_file_for(TextWriter& file, std::string_view dir, std::string_view argument,
                          std::string& name) {
  const std::string base = temp_base(argument);
  for (int n = 1; n <= kMaxTempNumber; ++n) {
    name = temp_name(dir, base, n);
    // The last number is tried even when it exists, so that its name is the one that failed.
    if (n < kMaxTempNumber && host_file_exists(name)) continue;
    // A name free when tested may be taken by another run when created: the next one is tried.
    TempCreation result = create_temp_file(file, name);
    if (result != TempCreation::kTaken) return result == TempCreation::kCreated;
  }
  return false;
}

void drop_last_temp_file() {
  host_hold_termination(true);
  file_count = file_count - 1;
  char* name = files[file_count];
  host_remove(name);
  host_hold_termination(false);
  delete[] name;
}

void remove_temp_files() {
  host_hold_termination(true);
  for (std::sig_atomic_t i = 0; i < file_count; ++i) {
    host_remove(files[i]);
    delete[] files[i];
  }
  file_count = 0;
  host_hold_termination(false);
}

void remove_temp_files_on_signal() {
  for (std::sig_atomic_t i = 0; i < file_count; ++i) host_remove_in_handler(files[i]);
}

int temp_file_count() { return file_count; }

const char* temp_file_name(int i) { return files[i]; }

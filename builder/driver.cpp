// Opens the manual and the index file, runs the scan and reports how it went.
#include "builder/driver.h"

#include <optional>
#include <string>

#include "builder/build.h"
#include "builder/manual_files.h"
#include "builder/messages.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "common/text_writer.h"
#include "platform/platform.h"

namespace {

// The new index is written back to the disk in steps of this many bytes while the build goes
// on, so that the sync before its rename waits for the last step alone: of a 12.7 MB index,
// that wait is then a few milliseconds instead of the time the disk takes for all of it.
constexpr int64_t kIndexWriteBackStep = 2 * 1024 * 1024;

// The index is written 256 KiB at a time: against the 64 KiB of other outputs, the file system's
// write path then takes about 2 ms less CPU time for the 12.7 MB index of a 200 MB manual (a
// megabyte gains nothing more and adds to the resident set).
constexpr size_t kIndexBlock = 256 * 1024;

// A descriptor that no write reaches: standard output when the program was started without it.
constexpr int kNoDescriptor = -1;

// Writes "<what> '<name>'.\n", the form of the builder's English messages.
void put_named(TextWriter& err, std::string_view what, std::string_view name) {
  writer_put(err, what);
  writer_put(err, " '");
  writer_put(err, name);
  writer_put(err, "'.\n");
}

// The help of --help.
constexpr std::string_view kHelpText =
    "Usage: mkmdf [MANUAL]\n"
    "Writes TARVIC.MDF, the index file of the reference manual TARVIC.MAN, in the\n"
    "current directory, for varek to look the manual's entries up; given MANUAL\n"
    "(another manual in the same layout), its index beside it, named with the\n"
    "extension replaced by MDF (.MAN: .MDF, .man: .mdf, none: .MDF added), its first\n"
    "line (the running header) the text to skip. Other arguments are ignored, but\n"
    "--help (this help) and --version.\n"
    "\n"
    "The manual is read as it is (Shift-JIS, CR LF, laid out as printed pages); the\n"
    "new index is written beside the old one and replaces it when the build ends,\n"
    "so a build that is stopped or fails leaves the old index whole.\n"
    "\n"
    "On standard error, in Japanese (Shift-JIS in a Shift-JIS locale, else UTF-8):\n"
    "the manual's name, one dot per entry indexed and a completion line; or, when\n"
    "the manual cannot be opened, a line saying that no index was made. In English:\n"
    "  Can't open data file 'TARVIC.MDF'.   the index file cannot be written\n"
    "  Can't write data file 'TARVIC.MDF'.  writing it failed; the old one stays\n"
    "  Can't read 'TARVIC.MAN'.             reading the manual failed\n"
    "  Data error 'TARVIC.MAN'.             a name text is faulty or too long; the\n"
    "                                       index keeps the entries before it\n"
    "  Can't allocate memory.\n"
    "\n"
    "Exit status: 0 when the index is complete, 1 after any of these failures.\n";

// The request among the arguments: the first "--help" or "--version", else none.
std::string_view requested_text(int argc, const char* const* argv, std::string& version) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return kHelpText;
    if (arg == "--version") {
      version = std::string("mkmdf ") + VAREK_VERSION + "\n";
      return version;
    }
  }
  return {};
}

}  // namespace

int run_mkmdf(int argc, const char* const* argv) {
  const bool stdout_closed = host_start_up();
  std::string version;
  if (const std::string_view text = requested_text(argc, argv, version); !text.empty()) {
    // A standard output that was closed fails the write, as a full one does.
    TextWriter out;
    writer_attach(out, stdout_closed ? kNoDescriptor : kStdoutDescriptor);
    writer_put(out, text);
    if (writer_close(out)) return 0;
    host_write_all(kStderrDescriptor, kCantWriteOutputText.data(), kCantWriteOutputText.size());
    return 1;
  }
  // The messages are the only thing lost when standard error is a pipe that no one reads.
  host_end_on_broken_pipe(false);
  // Standard error is unbuffered; the dots and messages go through one buffer of their own,
  // flushed before the scan, every few dots and at the end.
  TextWriter err;
  writer_attach(err, kStderrDescriptor);
  const std::optional<std::string> codeset = host_locale_codeset();
  const bool sjis = codeset && codeset_is_sjis(*codeset);
  const ManualFiles files = manual_files(argc, argv);

  TextReader manual;
  if (!reader_open(manual, files.manual_path)) {
    writer_put(err, "\n");
    writer_put(err, files.manual_path);
    writer_put(err, local_text(kMissingText, sjis));
    writer_close(err);
    return 1;
  }
  writer_put(err, "\n");
  writer_put(err, files.manual_name);
  writer_put(err, local_text(kProgressText, sjis));
  writer_flush(err);

  // A manual named by an argument gives its own running header, its first line, as the skip
  // text; the read starts again from the beginning for the scan.
  std::string skip_text(kSkipText);
  bool read_failed = false;
  if (files.named) {
    const std::string_view header = skip_text_of(reader_next(manual, kPieceMax));
    if (!header.empty()) skip_text = header;
    read_failed = reader_failed(manual);
    reader_rewind(manual);
  }

  // The new index is written beside the old one, which it replaces only when the build ends:
  // a build stopped by SIGINT, SIGTERM or SIGHUP removes it and leaves the old index whole.
  // An index file that is the manual itself under another name (a link) would be emptied
  // before it is read: that is refused like any index file that cannot be opened.
  host_catch_termination(nullptr);
  FileReplacement index_file;
  if (host_is_same_file(manual.fd, files.index_path) || !host_replace_begin(files.index_path, index_file)) {
    put_named(err, kCantOpenIndexText, files.index_name);
    writer_close(err);
    reader_close(manual);
    return 1;
  }
  TextWriter index;
  writer_attach_text(index, index_file.fd);
  writer_use_blocks_of(index, kIndexBlock);
  // An index written in place is not synced, and so needs no early write-back either.
  if (!index_file.in_place) writer_write_back_early(index, kIndexWriteBackStep);
  write_header(index, files.manual_name, skip_text);
  BuildStatus status = read_failed ? BuildStatus::kOk
                                   : build_index(manual, index, err, widest_vector_width(), threads_for(manual));
  reader_close(manual);
  // A manual that could not be read to its end gives no index: the old one stays. Its bytes
  // before the failure may be faulty for no fault of their own, so no data error is told.
  read_failed = read_failed || reader_failed(manual) || status == BuildStatus::kReadError;
  // The index lines written before a data error are kept, so the new file replaces the old one
  // either way; after a failed write the old one stays.
  bool written = writer_close(index) && !read_failed;
  if (written)
    written = host_replace_commit(index_file);
  else
    host_replace_abandon(index_file);
  if (read_failed)
    put_named(err, kCantReadText, files.manual_name);
  else if (status == BuildStatus::kDataError)
    put_named(err, kDataErrorText, files.manual_name);
  if (!written && !read_failed) put_named(err, kCantWriteIndexText, files.index_name);
  if (status == BuildStatus::kOk && written) writer_put(err, local_text(kDoneText, sjis));
  writer_close(err);
  return status == BuildStatus::kOk && written ? 0 : 1;
}

int report_out_of_memory() {
  TextWriter err;
  writer_attach(err, kStderrDescriptor);
  writer_put(err, kOutOfMemoryText);
  writer_close(err);
  return 1;
}

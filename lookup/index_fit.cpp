// The fit of an index file to its manual text: the two files' modification times, and the byte
// before an entry's position, read straight from the manual text.
#include "lookup/index_fit.h"

#include "lookup/problem.h"
#include "platform/platform.h"

void check_index_age(const TextReader& index, const IndexFileInfo& file, LookupReceiver& receiver) {
  const int manual = host_open_read(file.manual_path);
  if (manual < 0) return;
  const auto manual_time = host_modified_time(manual);
  host_close(manual);
  const auto index_time = host_modified_time(index.fd);
  if (manual_time && index_time && *manual_time > *index_time)
    receiver.notice(make_problem(ProblemKind::kIndexStale, file.path));
}

void check_entry_start(const IndexFileInfo& file, int64_t offset, LookupReceiver& receiver) {
  if (offset <= 0) return;
  const int manual = host_open_read(file.manual_path);
  if (manual < 0) return;
  char before = '\n';
  const bool read = host_seek(manual, offset - 1) && host_read(manual, &before, 1) == 1;
  host_close(manual);
  // A line of the manual text begins after a LF, that of a CR LF pair included.
  if (read && before != '\n') receiver.notice(make_problem(ProblemKind::kEntryInLine, file.path));
}

// The host service of bulk_io.h: sync_file_range on Linux, nothing elsewhere.
#include "platform/bulk_io.h"

#include <fcntl.h>

void host_start_write_back(int fd, int64_t offset, int64_t size) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)size;
#endif
}

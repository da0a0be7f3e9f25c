// Host services for writing large files: the write-back of a file started while it is written.
#pragma once

#include <cstdint>

/// Starts the write-back to the disk of the bytes of |fd| in [offset, offset + size), without
/// waiting for it (Linux: sync_file_range), so that a later sync waits only for what was written
/// since. Nothing happens on other hosts, where that sync writes everything. Errors are left
/// to the sync to report.
void host_start_write_back(int fd, int64_t offset, int64_t size);

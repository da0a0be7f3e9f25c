// mkmdf: writes the index file of the vendor reference manual in the current directory.
#include <new>

#include "builder/driver.h"

int main() {
  try {
    return run_mkmdf();
  } catch (const std::bad_alloc&) {
    return report_out_of_memory();
  }
}

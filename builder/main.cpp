// mkmdf: writes the index file of the vendor reference manual in the current directory.
#include <new>

#include "builder/driver.h"

int main(int argc, char** argv) {
  try {
    return run_mkmdf(argc, argv);
  } catch (const std::bad_alloc&) {
    return report_out_of_memory();
  }
}

// varek: looks keywords up in the index files of manuals and prints their entries.
#include <new>

#include "lookup/driver.h"
#include "lookup/output.h"

int main(int argc, char** argv) {
  try {
    return run_varek(argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

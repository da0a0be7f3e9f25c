// varek: looks keywords up in the index files of manuals and prints their entries.
#include "varek/driver.h"

int main(int argc, char** argv) { return run_varek(argc, argv); }

#include "lsp/run.h"

int main(int argc, char** argv) { return run_varek_lsp(argc, argv); }

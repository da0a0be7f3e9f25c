/*
 * Hands the command line to run_varek_web and exits with its result.
 */
#include "web/server.h"

int main(int argc, char** argv) { return run_varek_web(argc, argv); }

// The main flow of the lookup command.
#pragma once

/// Runs varek over its arguments. Returns the exit status: 0, or 1 after a usage error or a
/// fatal failure; ends the program with status 1 after "Can't allocate memory." when memory runs
/// out.
int run_varek(int argc, char** argv);

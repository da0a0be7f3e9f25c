// The main flow of the lookup command.
#pragma once

/// Runs varek over its arguments. Returns the exit status: 0, or 1 after a usage error or a
/// fatal failure.
int run_varek(int argc, char** argv);

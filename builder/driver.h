// The main flow of the index builder.
#pragma once

/// Builds TARVIC.MDF from TARVIC.MAN in the current directory, or the index file beside the
/// manual that the first argument not beginning with '-' names, reporting progress and failures
/// on standard error; with "--help" or "--version" among the arguments (the first of them wins)
/// prints that to standard output instead. Every other argument is ignored. Returns the exit
/// status: 0 when the index file (or the help or version) was written, else 1.
int run_mkmdf(int argc, const char* const* argv);

/// Reports that memory ran out. Returns the exit status 1.
int report_out_of_memory();

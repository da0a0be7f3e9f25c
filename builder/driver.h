// The main flow of the index builder.
#pragma once

/// Builds TARVIC.MDF from TARVIC.MAN in the current directory, reporting progress and failures
/// on standard error. Returns the exit status: 0 when the index file was written, else 1.
int run_mkmdf();

/// Reports that memory ran out. Returns the exit status 1.
int report_out_of_memory();

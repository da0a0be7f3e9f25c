// varek-lsp's process: its options, then the client's messages read from standard input and
// answered on standard output until exit or the end of the input.
#pragma once

/// Runs varek-lsp with its arguments. Returns the exit status.
int run_varek_lsp(int argc, char** argv);

// varek-web's run: options, the listening socket, the daemon, the wait for a signal.
#pragma once

/// Runs varek-web with its arguments. Returns the exit status.
int run_varek_web(int argc, char** argv);

// The problems of the core, each with the message that varek writes for it: every text of
// them in one place.
#pragma once

#include <string>

#include "lookup/context.h"

/// The problem of |kind| about |path|, with its message.
Problem make_problem(ProblemKind kind, std::string path);

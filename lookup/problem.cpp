// The problems' message texts. The manual-text messages end without a full stop, as they
// always have; scripts and stored checks compare them byte for byte.
#include "lookup/problem.h"

#include <utility>

Problem make_problem(ProblemKind kind, std::string path) {
  std::string text;
  switch (kind) {
    case ProblemKind::kIndexOpen: text = "Can't open data file '" + path + "'.\n"; break;
    case ProblemKind::kSkipData: text = "Skip data error in '" + path + "'.\n"; break;
    case ProblemKind::kIndexData: text = "Index data error in '" + path + "'.\n"; break;
    case ProblemKind::kManualOpen: text = "Can't open manual file '" + path + "'\n"; break;
    case ProblemKind::kManualSeek: text = "Can't seek to manual page '" + path + "'\n"; break;
    case ProblemKind::kManualRead: text = "Can't read manual page '" + path + "'\n"; break;
    case ProblemKind::kIndexStale: text = "Index file '" + path + "' is older than its manual: run mkmdf\n"; break;
    case ProblemKind::kEntryInLine:
      text = "Index file '" + path + "' does not match its manual (an entry starts inside a line): run mkmdf\n";
      break;
  }
  return Problem{kind, std::move(path), std::move(text)};
}

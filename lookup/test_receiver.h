// For the core's tests: a receiver that keeps what a lookup hands over, as data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup/context.h"

/// Keeps every entry, page text, problem, survey summary and notice handed over.
struct RecordingReceiver final : LookupReceiver {
  /// The listing line "title:names- description" of each entry, and page text, in order.
  std::string output;
  /// The messages of the problems, in order.
  std::string messages;
  std::vector<Problem> problems;
  std::vector<ManualSummary> manuals;
  std::vector<Problem> notices;
  int entries = 0;          // entries handed over
  bool list_entries = true; // write each entry's listing line to |output| (not for page mode)
  int stop_after = -1;      // end the lookup after this many entries; -1: never

  bool entry(const FoundEntry& found) override {
    ++entries;
    if (list_entries) {
      output += found.file->title + ":";
      output.append(found.names);
      output += "- ";
      output.append(found.description);
    }
    return stop_after < 0 || entries < stop_after;
  }
  /// The offsets in |output| of each '\n' that page_break announced.
  std::vector<size_t> page_breaks;

  void page_text(std::string_view bytes) override { output.append(bytes); }
  void page_break() override { page_breaks.push_back(output.size()); }
  void problem(const Problem& problem) override {
    messages += problem.text;
    problems.push_back(problem);
  }
  void manual(const ManualSummary& summary) override { manuals.push_back(summary); }
  void notice(const Problem& notice) override { notices.push_back(notice); }
};

// The state of one run of the lookup command: built by the driver and handed down to every step
// of a lookup, so that what a function reads and changes shows in its parameters.
#pragma once

#include <string>
#include <vector>

#include "common/text_reader.h"
#include "lookup/alias.h"
#include "lookup/charset.h"
#include "lookup/options.h"
#include "lookup/output.h"

struct LookupRun {
  Options options;              // switches and environment settings
  std::string program_dir;      // directory of the running program, with its trailing '/'
  std::vector<Alias> aliases;   // VALIAS, in the order of its value
  KeywordConversion keywords;   // keywords to the manuals' CP932, when a character set is set
  Output out;                   // the current keyword's sink, its transforms, and messages

  // Scratch kept for the whole run, so that buffers are allocated once.
  TextReader index;                 // the index file being scanned
  TextReader manual;                // the manual text of the page being printed
  std::string folded_names;         // folded copy of the current index line's names
  std::string folded_description;   // folded copy of its description
};

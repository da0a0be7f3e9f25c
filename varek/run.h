// The state of one run of varek: built by the driver and handed down to every step, so that what
// a function reads and changes shows in its parameters.
#pragma once

#include "lookup/lookup.h"
#include "varek/charset.h"
#include "varek/hints.h"
#include "varek/options.h"
#include "varek/output.h"

struct VarekRun {
  Options options;             // switches and environment settings
  KeywordConversion keywords;  // keywords to the manuals' CP932, when a character set is set
  Output out;                  // the current keyword's sink, its transforms, and messages
  LookupContext lookup;        // what the core needs to find: directories, aliases, scratch
  Hints hints;                 // standard error is a terminal: what it has been told
};

// The texts of varek's messages and hints that are put together from parts.
#include "varek/messages.h"

#include <algorithm>

#include "varek/hints.h"

// An empty list gives an empty string, so no question is left without a name in it; {"a", "b"}
// gives "Did you mean: a, b?".
std::string did_you_mean_text(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string text = "Did you mean: ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text + "?\n";
}

std::string unexpanded_home_text(std::string_view dir, bool after_l) {
  std::string text = "There is no directory '" + std::string(dir) + "': ";
  text += after_l ? "the shell expands no '~' after -l" : "the shell expanded no '~' in VAREK or MAN";
  // Only "~" or "~/..." is the user's own home; "~name" is another's, whose path varek does not know.
  const bool own = dir.size() == 1 || dir[1] == '/';
  if (!own) return text + "; write the directory's full path.\n";
  return text + "; write " + (after_l ? "-l" : "") + "$HOME" + std::string(dir.substr(1)) + ".\n";
}

// An empty |aliased| leaves the alias note out; an empty |manuals| ends the sentence early.
std::string no_manual_text(std::string_view part, std::string_view aliased, const std::vector<std::string>& manuals) {
  std::string text = "No manual matches '" + std::string(part) + "'";
  if (!aliased.empty()) text += " (aliased to '" + std::string(aliased) + "')";
  if (manuals.empty()) return text + ".\n";
  text += "; the manuals are ";
  // The smaller of the two counts keeps the loop inside the list. Twelve manuals give ten names
  // and " and 2 more"; exactly ten get no such ending.
  const size_t named = std::min(manuals.size(), kMaxManualsNamed);
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) text += ", ";
    text += manuals[i];
  }
  if (manuals.size() > named) text += " and " + std::to_string(manuals.size() - named) + " more";
  return text + ".\n";
}

std::string usage_error_text(const UsageError& error) {
  const std::string& arg = error.argument;
  switch (error.fault) {
    case UsageFault::kNone: break;
    case UsageFault::kNoKeyword: return "No keyword given.\n";
    case UsageFault::kUnknownLetter:
      // A byte that is no printable ASCII may be part of a character: the argument shows it.
      if (error.letter > ' ' && error.letter < 0x7F)
        return std::string("Unknown switch letter '") + error.letter + "' in '" + arg + "'.\n";
      // Control bytes, the blank and DEL end here, as do bytes from 0x80 up: negative where char
      // is signed, above 0x7F where it is not.
      return "Unknown switch letter in '" + arg + "'.\n";
    case UsageFault::kUnknownOption: return "Unknown option '" + arg + "'.\n";
    // |arg| holds the directory alone, since the text supplies the "-l".
    case UsageFault::kBlankAfterL: return "-l takes its directory without a blank: '-l" + arg + "'.\n";
    case UsageFault::kNotManualName:
      return "'" + arg + "' is no manual name: after --manuals, give a directory as '-l" + arg + "'.\n";
  }
  // Reached by kNone: no fault, no text.
  return "";
}

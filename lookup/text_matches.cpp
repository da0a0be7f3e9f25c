// The matches of a text search in the printed text of one shown entry: the plain reading of the
// text search serves it, as it runs on a page of results only.
#include <string>

#include "lookup/lookup.h"
#include "lookup/text_search_model.h"

std::vector<TextMatch> find_text_matches(std::string_view printed, const std::vector<size_t>& page_breaks,
                                         std::string_view keyword, bool fold) {
  std::vector<TextMatch> matches;
  for (const std::vector<ModelPart>& parts : model_text_matches(std::string(keyword), fold, printed, page_breaks)) {
    TextMatch& match = matches.emplace_back();
    for (const ModelPart& part : parts) match.lines.push_back({part.line, part.begin, part.end});
  }
  return matches;
}

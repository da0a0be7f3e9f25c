// Fuzzes the display rules: load_skip_rules over arbitrary index files, and is_filtered_line
// over the pieces after the skip section and over arbitrary byte strings, each against a plain
// model of the rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_util.h"
#include "common/text.h"
#include "common/text_reader.h"
#include "lookup/page.h"

namespace {

constexpr int kMaxSlices = 16;  // arbitrary byte strings tested with the rules of one input

// The rules as the skip section gives them.
struct ModelRules {
  bool loaded = false;
  bool blank_only = false, page_number = false;
  std::vector<std::string> texts;
};

// Takes off one line end, then the blanks and tabs before it. Leading blanks stay, since they are
// part of a skip text.
std::string_view model_trim(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Returns with loaded still false when the file ends before "# SKIP DATA" is met or before the
// section is closed.
ModelRules model_load(TextReader& index) {
  ModelRules rules;
  for (;;) {
    std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) return rules;
    if (model_trim(piece) == "# SKIP DATA") break;
  }
  for (;;) {
    std::string_view piece = reader_next(index, kPieceMax);
    if (piece.empty()) return rules;
    std::string_view line = model_trim(piece);
    if (line == "# INDEX LIST") break;
    if (line == "$BLANK_ONLY") {
      rules.blank_only = true;
    } else if (line == "$PAGE_NUMBER") {
      // Keyword lines are tested before the limit on texts, so they use up none of the 20 places
      // and still count when all of them are taken.
      rules.page_number = true;
    } else if (rules.texts.size() == 20) {
      // A 21st text closes the section just as "# INDEX LIST" does: the load succeeds, and
      // keywords after it have no effect.
      break;
    } else {
      // The limits 20 and 80 are written out here and have to agree with kMaxSkipTexts and
      // kSkipTextMax.
      rules.texts.emplace_back(line.substr(0, 80));
    }
  }
  rules.loaded = true;
  return rules;
}

bool model_filtered(const ModelRules& rules, std::string_view piece) {
  if (rules.blank_only) {
    size_t p = model_skip_blanks(piece, 0);
    if (p < piece.size() && piece[p] == '\n') return true;
  }
  if (rules.page_number) {
    size_t p = model_skip_blanks(piece, 0);
    if (p < piece.size() && piece[p] == '-') {
      p = model_skip_blanks(piece, p + 1);
      size_t digits = p;
      while (p < piece.size() && piece[p] >= '0' && piece[p] <= '9') ++p;
      if (p > digits) {
        p = model_skip_blanks(piece, p);
        if (p < piece.size() && piece[p] == '-') return true;
      }
    }
  }
  // An empty text is a prefix of every piece, so it drops them all, as a length of 0 does in
  // is_filtered_line.
  for (const std::string& text : rules.texts)
    if (piece.starts_with(text)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  // Two readers on the same file keep separate positions, so the loader and the model each read it
  // from the start. Being static, they have to be closed at the end of every input.
  static TextReader index, model_index;
  const std::string path = fuzz_write_scratch("X.MDF", file);
  if (!reader_open(index, path) || !reader_open(model_index, path)) abort();

  // Static, so the rules of the previous input are still in it when the next load begins. The
  // model is built anew each time, so a rule left over would show up as a difference.
  static SkipRules skip_rules;
  const bool loaded = load_skip_rules(index, skip_rules);
  ModelRules model = model_load(model_index);
  fuzz_check(loaded == model.loaded, "load_skip_rules result");
  // Checked even when the load failed, and before the count serves as a loop bound.
  fuzz_check(skip_rules.skip_count >= 0 && skip_rules.skip_count <= kMaxSkipTexts, "skip count in range");
  if (loaded) {
    fuzz_check(skip_rules.blank_only == model.blank_only && skip_rules.page_number == model.page_number,
          "keyword flags");
    fuzz_check(static_cast<size_t>(skip_rules.skip_count) == model.texts.size(), "skip count");
    for (int i = 0; i < skip_rules.skip_count; ++i) {
      int n = skip_rules.skip_lengths[i];
      // The length has to be in range before a view of the text is made with it.
      fuzz_check(n >= 0 && static_cast<size_t>(n) <= kSkipTextMax, "skip length in range");
      fuzz_check(std::string_view(skip_rules.skip_texts[i], static_cast<size_t>(n)) == model.texts[i], "skip text");
    }
    // The rest of the file as the page printer would meet it.
    for (std::string_view piece; !(piece = reader_next(index, kPieceMax)).empty();)
      fuzz_check(is_filtered_line(skip_rules, piece) == model_filtered(model, piece), "is_filtered_line on a piece");
    // Draws from the same bytes as the file, so the slices depend on the input alone and a failure
    // can be repeated.
    FuzzedDataProvider in(data, size);
    for (int i = 0; i < kMaxSlices && in.remaining_bytes() > 0; ++i) {
      size_t from = in.ConsumeIntegralInRange<size_t>(0, size);
      size_t length = in.ConsumeIntegralInRange<size_t>(0, kPieceMax);
      // from may equal size, which substr accepts and answers with an empty view. A length that
      // reaches past the end is cut, so slices near the end are shorter than drawn.
      std::string_view slice = file.substr(from, length);
      fuzz_check(is_filtered_line(skip_rules, slice) == model_filtered(model, slice), "is_filtered_line on bytes");
    }
  }
  reader_close(index);
  reader_close(model_index);
  return 0;
}

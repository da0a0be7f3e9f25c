// Fuzzes text mode's manual pass over arbitrary manuals, display rules, keywords and entries
// against its plain model: each entry's page printed by read_page, split into lines at '\n',
// each line searched character by character and each match followed over the wraps into the
// lines after it. The results and the messages must be the same.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fuzz_util.h"
#include "common/text.h"
#include "lookup/test_receiver.h"
#include "lookup/page.h"
#include "lookup/text_search.h"
#include "lookup/text_search_model.h"

namespace {

constexpr int kMaxEntries = 12;     // entries searched in one input
constexpr size_t kMaxKeyword = 8;   // bytes of the keyword
constexpr size_t kMaxSkipText = 4;  // bytes of a skip text

// Standard error sent to a scratch file while |run| runs; returns what was written there.
template <typename Run>
std::string messages_of(Run run) {
  const std::string path = fuzz_scratch_path("messages");
  FILE* file = fopen(path.c_str(), "w+");
  if (!file) abort();
  const int saved = dup(2);
  dup2(fileno(file), 2);
  run();
  dup2(saved, 2);
  close(saved);
  std::string text;
  rewind(file);
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  fclose(file);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SkipRules rules;
  rules.blank_only = in.ConsumeBool();
  rules.page_number = in.ConsumeBool();
  for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n) {
    const std::string skip = in.ConsumeRandomLengthString(kMaxSkipText);
    memcpy(rules.skip_texts[rules.skip_count], skip.data(), skip.size());
    rules.skip_lengths[rules.skip_count++] = static_cast<int>(skip.size());
  }
  const std::string keyword = in.ConsumeRandomLengthString(kMaxKeyword);
  const bool fold = in.ConsumeBool();
  struct Entry {
    int64_t offset;
    int32_t count;
  } entries[kMaxEntries];
  const int entry_count = in.ConsumeIntegralInRange(0, kMaxEntries);
  for (int i = 0; i < entry_count; ++i)
    entries[i] = {in.ConsumeIntegralInRange<int64_t>(0, 5000), in.ConsumeIntegralInRange<int32_t>(-1, 60)};
  const std::string manual_path = fuzz_write_scratch("M.MAN", in.ConsumeRemainingBytesAsString());

  const TextPattern pattern = make_text_pattern(keyword, fold);
  static TextReader reader;
  static TextSearch search;
  RecordingReceiver found;
  text_search_begin(search, pattern, rules, manual_path, found);
  for (int i = 0; i < entry_count; ++i) {
    RecordingReceiver page;
    const bool printed = read_page(reader, rules, manual_path, entries[i].offset, entries[i].count, page);
    const bool want = printed && model_text_holds(keyword, fold, page.output, page.page_breaks);
    found.messages.clear();
    const EntryText got = text_search_entry(search, entries[i].offset, entries[i].count);
    fuzz_check(got == (!printed ? EntryText::kUnreadable : want ? EntryText::kHolds : EntryText::kLacks),
               "entry result");
    fuzz_check(found.messages == page.messages, "messages");
  }
  text_search_end(search);
  return 0;
}

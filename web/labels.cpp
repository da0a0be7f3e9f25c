// The pages' words in English and Japanese, and the choice between them.
#include "web/labels.h"

#include "base/ascii.h"

const Labels kEnglish = {
    .lang = "en",
    .search = "Search",
    .in_names = "names",
    .in_text = "text",
    .all_manuals = "all manuals",
    .manual_choice = "Manual",
    .manual = "Manual",
    .title = "Title",
    .entries = "Entries",
    .notes = "Notes",
    .type_a_name = "Type a name to search for.",
    .no_results_before = "No results for '",
    .no_results_after = "'.",
    .one_entry = " entry",
    .entries_n = " entries",
    .result = " result",
    .results = " results",
    .shown = " shown",
    .results_from = "Results ",
    .more_follow = " (more follow)",
    .one_more_line = "1 more line",
    .more_lines_before = "",
    .more_lines_after = " more lines",
    .next = "Next",
    .did_you_mean = "Did you mean:",
    .no_entry_before = "No entry for '",
    .no_entry_after = "'.",
    .referenced_by = "Referenced by",
    .all_referrers = "Show all ",
    .contents = "Contents",
    .copy = "Copy",
    .copied = "Copied",
    .overview = "Overview: lists ",
    .overview_among = " among ",
    .overview_names = " names",
    .browse = "Entries of ",
    .page_of = " of ",
    .other_chars = "other",
    .not_found = "Not found",
    .no_such_page = "No such page.",
    .no_manual = "No manual '",
    .bad_request = "Bad request",
    .address_too_long = "The address is too long.",
    .bad_address_bytes = "The address holds bytes that no address may hold.",
    .bad_address = "The address is not well-formed.",
    .bad_query = "The query is not well-formed.",
};

const Labels kJapanese = {
    .lang = "ja",
    .search = "検索",
    .in_names = "名前",
    .in_text = "本文",
    .all_manuals = "すべてのマニュアル",
    .manual_choice = "マニュアル",
    .manual = "マニュアル",
    .title = "タイトル",
    .entries = "項目数",
    .notes = "注記",
    .type_a_name = "探す名前を入力してください。",
    .no_results_before = "「",
    .no_results_after = "」は見つかりませんでした。",
    .one_entry = " 項目",
    .entries_n = " 項目",
    .result = " 件",
    .results = " 件",
    .shown = " 件を表示",
    .results_from = "結果 ",
    .more_follow = " (続きあり)",
    .one_more_line = "ほか 1 行",
    .more_lines_before = "ほか ",
    .more_lines_after = " 行",
    .next = "次へ",
    .did_you_mean = "もしかして:",
    .no_entry_before = "「",
    .no_entry_after = "」の項目はありません。",
    .referenced_by = "参照元",
    .all_referrers = "すべて表示: ",
    .contents = "目次",
    .copy = "コピー",
    .copied = "コピーしました",
    .overview = "概要: ",
    .overview_among = " を含む ",
    .overview_names = " 個の名前",
    .browse = "項目一覧: ",
    .page_of = " / ",
    .other_chars = "その他",
    .not_found = "見つかりません",
    .no_such_page = "そのページはありません。",
    .no_manual = "マニュアルがありません: '",
    .bad_request = "不正な要求",
    .address_too_long = "アドレスが長すぎます。",
    .bad_address_bytes = "アドレスに使えないバイトがあります。",
    .bad_address = "アドレスの形式が正しくありません。",
    .bad_query = "問い合わせの形式が正しくありません。",
};

namespace {

// The weight of one element of Accept-Language ("ja;q=0.8" gives 0.8, "ja" 1), -1 when its
// q is not a number from 0 to 1.
double weight_of(std::string_view params) {
  for (;;) {
    const size_t semi = params.find(';');
    if (semi == std::string_view::npos) return 1;
    params = params.substr(semi + 1);
    size_t at = 0;
    while (at < params.size() && params[at] == ' ') ++at;
    if (params.size() - at >= 2 && (params[at] == 'q' || params[at] == 'Q') && params[at + 1] == '=') {
      std::string_view value = params.substr(at + 2);
      value = value.substr(0, value.find(';'));
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1')) return -1;
      double q = value[0] - '0';
      if (value.size() > 1) {
        if (value[1] != '.') return -1;
        double scale = 0.1;
        for (size_t i = 2; i < value.size(); ++i, scale /= 10) {
          if (value[i] < '0' || value[i] > '9') return -1;
          q += (value[i] - '0') * scale;
        }
      }
      return q > 1 ? -1 : q;
    }
  }
}

// Whether the language range |range| is |primary| or one of its subtags ("ja", "ja-JP").
bool is_language(std::string_view range, std::string_view primary) {
  if (range.size() < primary.size() || !equal_ignoring_ascii_case(range.substr(0, primary.size()), primary))
    return false;
  return range.size() == primary.size() || range[primary.size()] == '-';
}

}  // namespace

const Labels& labels_for(std::string_view accept_language) {
  double japanese = 0;
  double english = 0;
  size_t start = 0;
  while (start <= accept_language.size()) {
    size_t end = accept_language.find(',', start);
    if (end == std::string_view::npos) end = accept_language.size();
    std::string_view element = accept_language.substr(start, end - start);
    while (!element.empty() && element.front() == ' ') element.remove_prefix(1);
    const std::string_view range = element.substr(0, element.find_first_of("; "));
    const double q = weight_of(element);
    if (is_language(range, "ja") && q > japanese) japanese = q;
    if (is_language(range, "en") && q > english) english = q;
    start = end + 1;
  }
  return japanese > 0 && japanese >= english ? kJapanese : kEnglish;
}

namespace {

// |count| with its thousands separated by commas.
std::string grouped(size_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::string result_count(const Labels& labels, size_t count) {
  return grouped(count) + std::string(count == 1 ? labels.result : labels.results);
}

std::string entry_count(const Labels& labels, size_t count) {
  return grouped(count) + std::string(count == 1 ? labels.one_entry : labels.entries_n);
}

std::string more_lines(const Labels& labels, size_t count) {
  if (count == 1) return std::string(labels.one_more_line);
  return std::string(labels.more_lines_before) + grouped(count) + std::string(labels.more_lines_after);
}

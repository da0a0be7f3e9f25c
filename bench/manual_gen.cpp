// A synthetic reference manual in the vendor layout, the same bytes for the same size every time.
#include "bench/manual_gen.h"

#include <iterator>
#include <string_view>

#include "common/test_util.h"
#include "common/text_reader.h"
#include "common/text_writer.h"

namespace {

// The generator's fixed seed: every run writes the same manual for the same size.
constexpr uint64_t kSeed = 0x7A5C3E91D2B4F607;
// Bytes of a wrapped body line, its indent included.
constexpr size_t kTextWidth = 72;
// The indent of every line of an entry below its headings.
constexpr std::string_view kIndent = "    ";
// Column at which the chapter title of the running header begins.
constexpr size_t kHeaderTitleColumn = 50;
// Blanks in front of a page number.
constexpr size_t kPageNumberColumn = 34;
// One entry in this many carries a body line longer than a line piece.
constexpr uint64_t kLongLineEvery = 1500;
// The share of the manual, in percent, taken by the entries in front of the chapter heading line.
constexpr uint64_t kFirstChapterPercent = 5;
// Names that an entry documents: one name in most entries, up to this many in a few.
constexpr uint32_t kMaxNames = 4;
// Paragraphs of a prose entry's explanation: at least this many, and fewer than that again
// more.
constexpr uint32_t kProseParagraphs = 6;
constexpr uint32_t kProseMoreParagraphs = 6;
// One prose paragraph in this many stands on one line, as a word processor writes it.
constexpr uint32_t kUnwrappedEvery = 4;

// The running header: the skip text that the index builder writes.
constexpr std::string_view kHeaderText = "Tarvic Reference Manual";

// Shift-JIS headings; each one stands alone on its line.
constexpr std::string_view kNameHeading = "\x81\x79\x96\xBC\x91\x4F\x81\x7A";        // 【名前】
constexpr std::string_view kSynopsisHeading = "\x81\x79\x8F\x91\x8E\xAE\x81\x7A";    // 【書式】
constexpr std::string_view kExplainHeading = "\x81\x79\x89\xF0\x90\xE0\x81\x7A";     // 【解説】
constexpr std::string_view kReturnHeading = "\x81\x79\x96\xDF\x82\xE8\x92\x6C\x81\x7A";  // 【戻り値】
constexpr std::string_view kSeeAlsoHeading = "\x81\x79\x8E\x51\x8F\xC6\x81\x7A";     // 【参照】
constexpr std::string_view kExampleHeading = "\x81\x79\x8E\x67\x97\x70\x97\xE1\x81\x7A";  // 【使用例】

// Chapter titles: the running header shows the current one.
constexpr std::string_view kIntroTitle =
    "\x91\xE6" "1\x8F\xCD  \x82\xCD\x82\xB6\x82\xDF\x82\xC9";  // 第1章  はじめに
constexpr std::string_view kSystemTitle =
    "\x91\xE6" "8\x8F\xCD  \x83\x56\x83\x58\x83\x65\x83\x80\x8A\xD6\x90\x94";  // 第8章  システム関数
constexpr std::string_view kLibraryTitle =
    "\x91\xE6" "9\x8F\xCD  \x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x83\x8A\x83\x74\x83\x40"
    "\x83\x8C\x83\x93\x83\x58";  // 第9章  ライブラリリファレンス
// Blanks in front of a chapter title on its heading line.
constexpr size_t kChapterIndent = 22;

// Clauses of Japanese body text, joined at random into sentences.
constexpr std::string_view kClauses[] = {
    "\x82\xB1\x82\xCC\x8A\xD6\x90\x94\x82\xCD",  // この関数は
    "\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xBD",  // 指定された
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8A\x4A\x82\xAB\x81\x41",  // ファイルを開き、
    "\x83\x6F\x83\x62\x83\x74\x83\x40\x82\xCC\x93\xE0\x97\x65\x82\xF0",  // バッファの内容を
    "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xDC\x82\xB7\x81\x42",  // 書き込みます。
    "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xDC\x82\xB7\x81\x42",  // 読み込みます。
    "\x88\xF8\x90\x94\x82\xAA\x95\x73\x90\xB3\x82\xC8\x8F\xEA\x8D\x87\x82\xCD",  // 引数が不正な場合は
    "\x83\x47\x83\x89\x81\x5B\x82\xF0\x95\xD4\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // エラーを返します。
    "\x90\xAC\x8C\xF7\x82\xB5\x82\xBD\x8F\xEA\x8D\x87\x82\xCD\x82\x4F\x82\xF0\x95\xD4\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // 成功した場合は０を返します。
    "\x8E\xB8\x94\x73\x82\xB5\x82\xBD\x8F\xEA\x8D\x87\x82\xCD\x81\x7C\x82\x50\x82\xF0\x95\xD4\x82\xB5\x81\x41",  // 失敗した場合は−１を返し、
    "\x83\x47\x83\x89\x81\x5B\x94\xD4\x8D\x86\x82\xF0\x90\xDD\x92\xE8\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // エラー番号を設定します。
    "\x95\xB6\x8E\x9A\x97\xF1\x82\xCC\x92\xB7\x82\xB3\x82\xCD",  // 文字列の長さは
    "\x8F\x49\x92\x5B\x82\xCC\x83\x6B\x83\x8B\x95\xB6\x8E\x9A\x82\xF0\x8A\xDC\x82\xDD\x82\xDC\x82\xB9\x82\xF1\x81\x42",  // 終端のヌル文字を含みません。
    "\x8C\xC4\x82\xD1\x8F\x6F\x82\xB5\x8C\xB3\x82\xAA\x8A\x6D\x95\xDB\x82\xB5\x82\xBD\x97\xCC\x88\xE6\x82\xC9",  // 呼び出し元が確保した領域に
    "\x8C\x8B\x89\xCA\x82\xF0\x8A\x69\x94\x5B\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // 結果を格納します。
    "\x82\xB1\x82\xCC\x92\x6C\x82\xCD\x8E\xC0\x91\x95\x82\xC9\x88\xCB\x91\xB6\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // この値は実装に依存します。
    "\x95\xA1\x90\x94\x82\xCC\x83\x58\x83\x8C\x83\x62\x83\x68\x82\xA9\x82\xE7",  // 複数のスレッドから
    "\x93\xAF\x8E\x9E\x82\xC9\x8C\xC4\x82\xD1\x8F\x6F\x82\xB7\x82\xB1\x82\xC6\x82\xCD\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42",  // 同時に呼び出すことはできません。
    "\x83\x6E\x83\x93\x83\x68\x83\x8B\x82\xCD\x8E\x67\x97\x70\x8C\xE3\x82\xC9\x95\x4B\x82\xB8\x95\xC2\x82\xB6\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42",  // ハンドルは使用後に必ず閉じてください。
    "\x8F\xDA\x8D\xD7\x82\xCD\x8E\x9F\x82\xCC\x95\x5C\x82\xF0\x8E\x51\x8F\xC6\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42",  // 詳細は次の表を参照してください。
    "\x83\x81\x83\x82\x83\x8A\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xE9\x8F\xEA\x8D\x87\x81\x41",  // メモリが不足している場合、
    "\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // 処理を中断します。
    "\x96\xDF\x82\xE8\x92\x6C\x82\xF0\x95\x4B\x82\xB8\x8A\x6D\x94\x46\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42",  // 戻り値を必ず確認してください。
    "\x8A\xF9\x92\xE8\x82\xCC\x93\xAE\x8D\xEC\x82\xC5\x82\xCD\x81\x41",  // 既定の動作では、
    "\x89\xE6\x96\xCA\x82\xC9\x95\x5C\x8E\xA6\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // 画面に表示します。
    "\x93\xFC\x97\xCD\x82\xCC\x8F\x49\x82\xED\x82\xE8\x82\xC9\x92\x42\x82\xB7\x82\xE9\x82\xC6\x81\x41",  // 入力の終わりに達すると、
    "\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xAA\x95\x4B\x97\x76\x82\xC5\x82\xB7\x81\x42",  // ライブラリの初期化が必要です。
    "\x8C\xDD\x8A\xB7\x90\xAB\x82\xCC\x82\xBD\x82\xDF\x82\xC9\x8E\x63\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42",  // 互換性のために残されています。
    "\x90\x56\x82\xB5\x82\xA2\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80\x82\xC5\x82\xCD\x8E\x67\x97\x70\x82\xB5\x82\xC8\x82\xA2\x82\xC5\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42",  // 新しいプログラムでは使用しないでください。
    "\x8E\x9E\x8D\x8F\x82\xCD\x83\x7E\x83\x8A\x95\x62\x92\x50\x88\xCA\x82\xC5\x8E\x77\x92\xE8\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // 時刻はミリ秒単位で指定します。
    "\x82\xB1\x82\xB1\x82\xC5\x82\xCD\x81\x41",  // ここでは、
    "\x8A\x65\x8A\xD6\x90\x94\x82\xCC\x8E\x67\x82\xA2\x95\xFB\x82\xF0\x90\xE0\x96\xBE\x82\xB5\x82\xDC\x82\xB7\x81\x42",  // 各関数の使い方を説明します。
    "\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x8A\xD6\x90\x94\x82\xCD",  // ライブラリ関数は
    "\x8B\x40\x94\x5C\x82\xB2\x82\xC6\x82\xC9\x95\xAA\x97\xDE\x82\xB5\x82\xC4\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42",  // 機能ごとに分類してあります。
    "\x97\xE1\x81\x46",  // 例：
};

// Clauses of prose that follow a function's name.
constexpr std::string_view kNameClauses[] = {
    "\x82\xF0\x8C\xC4\x82\xD1\x8F\x6F\x82\xB7\x91\x4F\x82\xC9\x81\x41",  // を呼び出す前に、
    "\x82\xCC\x96\xDF\x82\xE8\x92\x6C\x82\xF0\x8A\x6D\x94\x46\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x81\x41",  // の戻り値を確認してから、
    "\x82\xC6\x91\x67\x82\xDD\x8D\x87\x82\xED\x82\xB9\x82\xC4\x8E\x67\x82\xA4\x82\xC6\x81\x41",  // と組み合わせて使うと、
    "\x82\xCD\x93\xE0\x95\x94\x82\xC5",  // は内部で
    "\x82\xF0\x8E\x67\x82\xA4\x8F\xEA\x8D\x87\x82\xCD\x81\x41",  // を使う場合は、
    "\x82\xCC\x91\xE3\x82\xED\x82\xE8\x82\xC9",  // の代わりに
    "\x82\xCC\x91\xE6\x88\xEA\x88\xF8\x90\x94\x82\xC9\x82\xCD\x81\x41",  // の第一引数には、
    "\x82\xCD\x83\x58\x83\x8C\x83\x62\x83\x68\x83\x5A\x81\x5B\x83\x74\x82\xC5\x82\xCD\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41",  // はスレッドセーフではないため、
    "\x82\xCC\x93\xAE\x8D\xEC\x82\xCD\x8E\x9F\x82\xCC\x82\xC6\x82\xA8\x82\xE8\x82\xC5\x82\xB7\x81\x42",  // の動作は次のとおりです。
};

struct Word {
  std::string_view ascii;  // the part of a function name
  std::string_view text;   // the Shift-JIS words of a description
};

// What a function works on.
constexpr Word kSubjects[] = {
    {"File", "\x83\x74\x83\x40\x83\x43\x83\x8B"},  // ファイル
    {"Window", "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45"},  // ウィンドウ
    {"Socket", "\x83\x5C\x83\x50\x83\x62\x83\x67"},  // ソケット
    {"Timer", "\x83\x5E\x83\x43\x83\x7D"},  // タイマ
    {"String", "\x95\xB6\x8E\x9A\x97\xF1"},  // 文字列
    {"Memory", "\x83\x81\x83\x82\x83\x8A"},  // メモリ
    {"Thread", "\x83\x58\x83\x8C\x83\x62\x83\x68"},  // スレッド
    {"Font", "\x83\x74\x83\x48\x83\x93\x83\x67"},  // フォント
    {"Image", "\x89\xE6\x91\x9C"},  // 画像
    {"Sound", "\x89\xB9\x90\xBA"},  // 音声
    {"Key", "\x83\x4C\x81\x5B\x93\xFC\x97\xCD"},  // キー入力
    {"Mouse", "\x83\x7D\x83\x45\x83\x58"},  // マウス
    {"Printer", "\x83\x76\x83\x8A\x83\x93\x83\x5E"},  // プリンタ
    {"Clock", "\x8E\x9E\x8C\x76"},  // 時計
    {"Dir", "\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A"},  // ディレクトリ
    {"Queue", "\x83\x4C\x83\x85\x81\x5B"},  // キュー
    {"Palette", "\x83\x70\x83\x8C\x83\x62\x83\x67"},  // パレット
    {"Serial", "\x83\x56\x83\x8A\x83\x41\x83\x8B\x83\x7C\x81\x5B\x83\x67"},  // シリアルポート
};

// What a function does with it; a description is the subject's text followed by this one.
constexpr Word kActions[] = {
    {"Open", "\x82\xF0\x8A\x4A\x82\xAD"},  // を開く
    {"Close", "\x82\xF0\x95\xC2\x82\xB6\x82\xE9"},  // を閉じる
    {"Read", "\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDE"},  // を読み込む
    {"Write", "\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDE"},  // に書き込む
    {"Create", "\x82\xF0\x8D\xEC\x90\xAC\x82\xB7\x82\xE9"},  // を作成する
    {"Delete", "\x82\xF0\x8D\xED\x8F\x9C\x82\xB7\x82\xE9"},  // を削除する
    {"Get", "\x82\xCC\x91\xAE\x90\xAB\x82\xF0\x8E\xE6\x93\xBE\x82\xB7\x82\xE9"},  // の属性を取得する
    {"Set", "\x82\xCC\x91\xAE\x90\xAB\x82\xF0\x90\xDD\x92\xE8\x82\xB7\x82\xE9"},  // の属性を設定する
    {"Lock", "\x82\xF0\x83\x8D\x83\x62\x83\x4E\x82\xB7\x82\xE9"},  // をロックする
    {"Reset", "\x82\xF0\x8F\x89\x8A\xFA\x89\xBB\x82\xB7\x82\xE9"},  // を初期化する
    {"Copy", "\x82\xF0\x95\xA1\x8E\xCA\x82\xB7\x82\xE9"},  // を複写する
    {"Find", "\x82\xF0\x8C\x9F\x8D\xF5\x82\xB7\x82\xE9"},  // を検索する
};

// Suffixes that make further names of the same entry.
constexpr std::string_view kVariants[] = {"Ex", "A", "W"};
static_assert(std::size(kVariants) + 1 >= kMaxNames);

// splitmix64: small, fast and the same on every platform.
struct Random {
  uint64_t state = kSeed;
};

uint64_t next(Random& r) {
  uint64_t z = (r.state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

// A number below |n| (n > 0).
uint32_t below(Random& r, uint32_t n) { return static_cast<uint32_t>(next(r) % n); }

template <typename T, size_t N>
const T& pick(Random& r, const T (&items)[N]) {
  return items[below(r, N)];
}

struct Writer {
  ManualStyle style = ManualStyle::kDense;
  TextWriter out;
  Random random;
  ManualStats stats;
  std::string_view chapter;  // the chapter title that the running header shows
  int page_line = 0;         // body lines on the current page so far; 0 before its header
  int page_body_lines = kPageBodyLines;  // body lines of a page
  uint64_t content_bytes = 0;  // bytes of the body lines that are no page filling: what the
                               // size counts, so that every page length gives the same entries
  int page = 0;              // number of the current page
};

void put_line(Writer& w, std::string_view text) {
  writer_put(w.out, text);
  writer_put(w.out, "\n");
  w.stats.bytes += text.size() + 2;
  ++w.stats.lines;
  if (text.size() >= kPieceMax) ++w.stats.long_lines;
}

void end_page(Writer& w) {
  put_line(w, "");
  std::string number(kPageNumberColumn, ' ');
  number += "- " + std::to_string(w.page) + " -";
  put_line(w, number);
  w.page_line = 0;
}

// One body line; the running header opens every page, the page number closes it. |fill|: an
// empty line that only fills the page.
void emit(Writer& w, std::string_view text, bool fill = false) {
  if (!fill) w.content_bytes += text.size() + 2;
  if (w.page_line == 0) {
    ++w.page;
    std::string header(kHeaderText);
    header.resize(kHeaderTitleColumn, ' ');
    header += w.chapter;
    put_line(w, header);
    put_line(w, "");
  }
  put_line(w, text);
  if (++w.page_line == w.page_body_lines) end_page(w);
}

// Fills the current page with empty lines, so that the next line opens a new page.
void finish_page(Writer& w) {
  while (w.page_line != 0) emit(w, "", true);
}

// A paragraph of |sentences| sentences, wrapped at kTextWidth on clause boundaries.
void paragraph(Writer& w, int sentences) {
  std::string line(kIndent);
  for (int s = 0; s < sentences; ++s) {
    uint32_t clauses = 2 + below(w.random, 3);
    for (uint32_t c = 0; c < clauses; ++c) {
      std::string_view clause = pick(w.random, kClauses);
      if (line.size() + clause.size() > kTextWidth) {
        emit(w, line);
        line = kIndent;
      }
      line += clause;
    }
  }
  if (line.size() > kIndent.size()) emit(w, line);
}

// A line longer than a piece: an example that the manual prints unwrapped.
void long_line(Writer& w) {
  size_t length = kPieceMax + 1 + below(w.random, 2 * kPieceMax);
  std::string line(kIndent);
  while (line.size() < length) line += pick(w.random, kClauses);
  emit(w, line);
}

void chapter_heading(Writer& w, std::string_view title) {
  finish_page(w);
  w.chapter = title;
  std::string heading(kChapterIndent, ' ');
  heading += title;
  emit(w, heading);
  emit(w, "");
}

// The chapter's opening text, which belongs to no entry.
void chapter_intro(Writer& w, int paragraphs) {
  for (int p = 0; p < paragraphs; ++p) {
    paragraph(w, 3 + static_cast<int>(below(w.random, 4)));
    emit(w, "");
  }
}

// A paragraph of prose that now and then names the entry's function or another one, wrapped
// at kTextWidth on clause boundaries or, now and then, on one line however long.
void prose_paragraph(Writer& w, std::string_view name) {
  const uint32_t sentences = 3 + below(w.random, 7);
  const bool unwrapped = below(w.random, kUnwrappedEvery) == 0;
  std::string line(kIndent);
  auto put = [&](std::string_view unit) {
    if (!unwrapped && line.size() + unit.size() > kTextWidth) {
      emit(w, line);
      line = kIndent;
    }
    line += unit;
  };
  for (uint32_t s = 0; s < sentences; ++s) {
    if (below(w.random, 3) == 0) {
      if (s % 2 == 0) {
        put(name);
      } else {
        put("tv" + std::string(pick(w.random, kSubjects).ascii) + std::string(pick(w.random, kActions).ascii));
      }
      put(pick(w.random, kNameClauses));
    }
    for (uint32_t c = 0, clauses = 2 + below(w.random, 3); c < clauses; ++c) put(pick(w.random, kClauses));
  }
  if (line.size() > kIndent.size()) emit(w, line);
}

// The explanation, example and return value of an entry of the prose style.
void prose_body(Writer& w, const std::string& name, uint64_t serial) {
  emit(w, kExplainHeading);
  for (uint32_t p = 0, paragraphs = kProseParagraphs + below(w.random, kProseMoreParagraphs); p < paragraphs; ++p) {
    prose_paragraph(w, name);
    emit(w, "");
  }
  if (below(w.random, 2) == 0) {
    emit(w, kExampleHeading);
    emit(w, std::string(kIndent) + "handle = " + name + "(\"data" + std::to_string(serial % 100) + ".txt\", 0);");
    emit(w, std::string(kIndent) + "if (handle == NULL) {");
    emit(w, std::string(kIndent) + "    return -1;");
    emit(w, std::string(kIndent) + "}");
    emit(w, "");
  }
  emit(w, kReturnHeading);
  prose_paragraph(w, name);
  emit(w, "");
}

// One entry: its "【名前】" heading, the name text (on one line or several), the synopsis and
// the explanation.
void entry(Writer& w, uint64_t serial) {
  const Word& subject = pick(w.random, kSubjects);
  const Word& action = pick(w.random, kActions);
  const std::string number = std::to_string(serial);
  std::string stem = "tv";
  stem += subject.ascii;
  stem += action.ascii;

  uint32_t roll = below(w.random, 100);
  uint32_t count = roll < 60 ? 1 : roll < 85 ? 2 : 3 + below(w.random, kMaxNames - 2);
  std::string names[kMaxNames];
  names[0] = stem + number;
  for (uint32_t i = 1; i < count; ++i) names[i] = stem + std::string(kVariants[i - 1]) + number;
  std::string description(subject.text);
  description += action.text;

  uint32_t layout = below(w.random, 10);
  // The heading, the name text and the heading after it stand on one page, as a typesetter
  // keeps them: page furniture inside a name text would become part of the entry's names.
  int name_lines = layout < 6 ? 1 : layout < 8 ? static_cast<int>(count) : 2;
  if (w.page_line + name_lines + 2 > w.page_body_lines) finish_page(w);
  emit(w, kNameHeading);
  std::string line(kIndent);
  if (layout < 6) {  // all on one line
    for (uint32_t i = 0; i < count; ++i) line += (i ? ", " : "") + names[i];
    emit(w, line + " - " + description);
  } else if (layout < 8) {  // one name a line, the description after the last
    for (uint32_t i = 0; i + 1 < count; ++i) emit(w, std::string(kIndent) + names[i] + ",");
    emit(w, std::string(kIndent) + names[count - 1] + " - " + description);
  } else {  // the description on a line of its own
    for (uint32_t i = 0; i < count; ++i) line += (i ? ", " : "") + names[i];
    emit(w, line + " -");
    emit(w, std::string(kIndent) + description);
  }
  ++w.stats.entries;

  if (below(w.random, 5) != 0) {
    emit(w, kSynopsisHeading);
    emit(w, std::string(kIndent) + "#include <tarvic.h>");
    emit(w, "");
    for (uint32_t i = 0; i < count; ++i)
      emit(w, std::string(kIndent) + "int " + names[i] + "(void *handle, long size);");
    emit(w, "");
  }
  if (w.style == ManualStyle::kProse) {
    prose_body(w, names[0], serial);
  } else {
    emit(w, kExplainHeading);
    int paragraphs = 1 + static_cast<int>(below(w.random, 4));
    for (int p = 0; p < paragraphs; ++p) {
      paragraph(w, 2 + static_cast<int>(below(w.random, 5)));
      emit(w, "");
    }
    if (serial % kLongLineEvery == kLongLineEvery / 2) {
      long_line(w);
      emit(w, "");
    }
    emit(w, kReturnHeading);
    paragraph(w, 1);
    emit(w, "");
  }
  emit(w, kSeeAlsoHeading);
  emit(w, std::string(kIndent) + "tv" + std::string(subject.ascii) + "Close" + std::to_string(serial + 1) +
              ", tv" + std::string(pick(w.random, kSubjects).ascii) + "Open" + std::to_string(serial + 2));
  emit(w, "");
}

}  // namespace

bool write_manual(const std::string& path, uint64_t target_bytes, ManualStats& stats, ManualStyle style,
                  int page_body_lines) {
  Writer w;
  w.style = style;
  w.page_body_lines = page_body_lines;
  if (!open_text_writer(w.out, path)) return false;
  w.chapter = kIntroTitle;
  chapter_heading(w, kIntroTitle);
  chapter_intro(w, 6);

  uint64_t serial = 1;
  chapter_heading(w, kSystemTitle);
  chapter_intro(w, 2);
  while (w.content_bytes < target_bytes * kFirstChapterPercent / 100) entry(w, serial++);

  // The chapter heading line ends the last entry of the chapter before it.
  chapter_heading(w, kLibraryTitle);
  chapter_intro(w, 3);
  while (w.content_bytes < target_bytes) entry(w, serial++);
  finish_page(w);

  stats = w.stats;
  return writer_close(w.out);
}

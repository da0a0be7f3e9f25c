// The builder's messages, every text of them in one place: the Japanese ones in UTF-8 and in
// Shift-JIS (the locale picks one), and the English ones, which are the same in every locale.
#pragma once

#include <string_view>

/// One message text in the two encodings the builder can write.
struct LocalText {
  std::string_view utf8;  // for every locale that is not a Shift-JIS one
  std::string_view sjis;  // for a Shift-JIS locale
};

/// Follows "\n" and the manual name while the index is being made.
inline constexpr LocalText kProgressText = {
    " の MDFファイルを作成中です。\n",
    " \x82\xCC MDF\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x90\xAC\x92\x86\x82\xC5\x82\xB7"
    "\x81\x42\n"};

/// Follows "\n" and the manual name when there is no manual to index.
inline constexpr LocalText kMissingText = {
    " は見当たらないので、MDFファイルを作成しませんでした。\n",
    " \x82\xCD\x8C\xA9\x93\x96\x82\xBD\x82\xE7\x82\xC8\x82\xA2\x82\xCC\x82\xC5\x81\x41MDF\x83\x74"
    "\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82"
    "\xB5\x82\xBD\x81\x42\n"};

/// The whole completion message.
inline constexpr LocalText kDoneText = {
    "\n完了しました。\n",
    "\n\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42\n"};

/// The text of |text| in Shift-JIS when |sjis|, else in UTF-8.
inline std::string_view local_text(const LocalText& text, bool sjis) {
  return sjis ? text.sjis : text.utf8;
}

/// The English messages that name a file: "<text> '<file name>'.\n".
inline constexpr std::string_view kCantOpenIndexText = "Can't open data file";  // the index file
inline constexpr std::string_view kCantWriteIndexText = "Can't write data file";  // the index file
inline constexpr std::string_view kCantReadText = "Can't read";                   // the manual
inline constexpr std::string_view kDataErrorText = "Data error";                  // the manual

/// The English messages that stand alone.
inline constexpr std::string_view kCantWriteOutputText = "Can't write to standard output.\n";
inline constexpr std::string_view kOutOfMemoryText = "Can't allocate memory.\n";

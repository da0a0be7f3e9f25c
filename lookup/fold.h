// The names search's folding: what a Japanese reader may type in either width, or in hiragana
// for katakana, matches the other. Full-width ASCII becomes ASCII, half-width katakana and
// hiragana full-width katakana, in the manuals' Shift-JIS bytes, before any conversion; ASCII
// letters are upper-cased as varek folds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A full-width ASCII character of Shift-JIS (CP932) and the ASCII byte it folds to.
struct WideAscii {
  uint16_t code;  // lead byte << 8 | trail byte
  char ascii;
};

/// Every full-width ASCII character of CP932 (U+FF01 to U+FF5E; the quotation mark and the
/// apostrophe have two codes each), in ascending code order.
extern const WideAscii kWideAscii[96];

/// The full-width katakana or sign (lead << 8 | trail) of each half-width one, 0xA1 to 0xDF.
extern const uint16_t kHalfKana[0xDF - 0xA1 + 1];

/// The voiced form of the half-width kana |kana| followed by the voiced mark (0xDE), or 0 when
/// it has none in CP932.
uint16_t voiced_kana(unsigned char kana);

/// The semi-voiced form of the half-width kana |kana| followed by the semi-voiced mark (0xDF),
/// or 0 when it has none.
uint16_t semi_voiced_kana(unsigned char kana);

/// The katakana (lead << 8 | trail) of the hiragana lead, trail, or 0 when it is none.
uint16_t katakana_of_hiragana(unsigned char lead, unsigned char trail);

// fold_for_search, which applies these tables, is declared in lookup/lookup.h.

// The vendor manual that mkmdf indexes: its file names, its running page header and the heading
// lines that begin and end an entry, as the bytes they are in Shift-JIS.
#pragma once

#include <string_view>

/// The vendor manual, read from the current directory and named in the index file's title line.
inline constexpr std::string_view kManualName = "TARVIC.MAN";
/// The index file written beside it.
inline constexpr std::string_view kIndexName = "TARVIC.MDF";
/// The running page header of the manual, written as the index file's one skip text.
inline constexpr std::string_view kSkipText = "Tarvic Reference Manual";

/// "【名前】" in Shift-JIS: the line that begins an entry.
inline constexpr std::string_view kNameHeading = "\x81\x79\x96\xBC\x91\x4F\x81\x7A";
/// "【書式】" in Shift-JIS: a line that ends an entry's name text.
inline constexpr std::string_view kSynopsisHeading = "\x81\x79\x8F\x91\x8E\xAE\x81\x7A";
/// "【解説】" in Shift-JIS: the other line that ends an entry's name text.
inline constexpr std::string_view kExplanationHeading = "\x81\x79\x89\xF0\x90\xE0\x81\x7A";
/// The chapter heading line of the library reference (22 blanks, 第9章, two blanks,
/// ライブラリリファレンス in Shift-JIS, the 9 a single-byte digit): it ends the open entry.
inline constexpr std::string_view kChapterHeading =
    "                      "
    "\x91\xE6\x39\x8F\xCD\x20\x20\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x83\x8A\x83\x74\x83\x40"
    "\x83\x8C\x83\x93\x83\x58";

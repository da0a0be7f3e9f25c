// The words of the pages in the two languages they come in: English, and Japanese for a
// reader whose browser prefers it. The manuals' own text and varek's messages stay as they are.
#pragma once

#include <string>
#include <string_view>

/// The words of one language.
struct Labels {
  std::string_view lang;          // the page's lang: "en" or "ja"
  std::string_view search;        // the search button and the box's name
  std::string_view in_names;      // the choices of the search: names, text
  std::string_view in_text;
  std::string_view all_manuals;   // the manual selector's first choice
  std::string_view manual_choice; // the manual selector's name
  std::string_view manual;        // the home page's columns
  std::string_view title;
  std::string_view entries;
  std::string_view notes;
  std::string_view type_a_name;   // the search page without a query
  std::string_view no_results_before;  // around the query of a search without results
  std::string_view no_results_after;
  std::string_view one_entry;     // "1 entry"
  std::string_view entries_n;     // "N entries"
  std::string_view result;        // "1 result"
  std::string_view results;       // "N results"
  std::string_view shown;         // ", A–B shown"
  std::string_view results_from;  // "Results A–B" of a text search
  std::string_view more_follow;
  std::string_view one_more_line;   // after a text result's lines: "1 more line", "N more lines"
  std::string_view more_lines_before;
  std::string_view more_lines_after;
  std::string_view next;
  std::string_view did_you_mean;
  std::string_view no_entry_before;  // around the name of an entry page without an entry
  std::string_view no_entry_after;
  std::string_view referenced_by;
  std::string_view all_referrers;    // the link to every referrer: "All N"
  std::string_view contents;         // the outline of an entry
  std::string_view copy;             // the copy button, and what it says once it has copied
  std::string_view copied;
  std::string_view overview;         // the mark of an entry that lists the name among others:
  std::string_view overview_among;   // "Overview: lists NAME among N names"
  std::string_view overview_names;
  std::string_view browse;           // the browse page's title: "Entries of"
  std::string_view page_of;          // "page A of B"
  std::string_view other_chars;      // the jump bar's last group
  std::string_view not_found;        // the error pages
  std::string_view no_such_page;
  std::string_view no_manual;        // "No manual 'X'." around the name
  std::string_view bad_request;
  std::string_view address_too_long;
  std::string_view bad_address_bytes;
  std::string_view bad_address;
  std::string_view bad_query;
};

/// The English words.
extern const Labels kEnglish;
/// The Japanese words.
extern const Labels kJapanese;

/// The words for a request whose Accept-Language header is |accept_language| ("" when it
/// sent none): Japanese when a Japanese tag is the most preferred of Japanese and English,
/// with a weight above 0; English otherwise.
const Labels& labels_for(std::string_view accept_language);

/// "N results" (or "1 result") in |labels|' words, N with thousands separated.
std::string result_count(const Labels& labels, size_t count);

/// "N more lines" (or "1 more line") in |labels|' words.
std::string more_lines(const Labels& labels, size_t count);

/// "N entries" (or "1 entry") in |labels|' words, N with thousands separated.
std::string entry_count(const Labels& labels, size_t count);

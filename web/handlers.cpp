// Routing, the safety checks, and the pages and JSON of each route.
#include "web/handlers.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "web/assets.h"
#include "web/labels.h"
#include "web/render.h"

namespace {

// ---- the request taken apart -------------------------------------------------------------


std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns the first field of that name, or null when there is none. The pointer leads into
// |request| and is good only as long as that lives.
const std::string* header_value(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (equal_ignoring_ascii_case(key, name)) return &value;
  return nullptr;
}

// The query parameters, decoded; nothing when one is not well-formed UTF-8 or percent-encoding.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_query(std::string_view query) {
  // Keeps the parameters in the order of the query, repeated keys included; param() then picks the
  // first.
  std::vector<std::pair<std::string, std::string>> params;
  size_t start = 0;
  // After the last pair |start| is one past the size, which ends the loop. The test for an empty
  // query keeps it from running at all without one.
  while (start <= query.size() && !query.empty()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    // Doubled or trailing '&' signs leave empty pairs, which are skipped: "q=a&&in=text&" gives
    // two parameters.
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      // Only the first '=' divides: "q=a=b" has the value "a=b". Without one the whole pair is the
      // key and the value is empty.
      auto key = url_decode(pair.substr(0, eq), true);
      auto value = url_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
      // One malformed parameter rejects the whole query, even when its key is one that nothing
      // reads.
      if (!key || !value || !is_utf8(*key) || !is_utf8(*value)) return std::nullopt;
      params.emplace_back(std::move(*key), std::move(*value));
    }
    start = end + 1;
  }
  return params;
}

// The first of repeated parameters wins: "q=a&q=b" yields "a". Null means absent, which callers
// tell apart from an empty value.
const std::string* param(const std::vector<std::pair<std::string, std::string>>& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (key == name) return &value;
  return nullptr;
}

// Whether a raw request target holds only bytes a URL may hold: printable ASCII.
bool is_url_text(std::string_view target) {
  for (char c : target) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Blanks, control bytes, DEL and everything above it are refused, so other characters must
    // arrive percent-encoded.
    if (b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

// ---- pages ------------------------------------------------------------------------------

std::string names_text(Utf8Converter& utf8, std::string_view names_field) {
  size_t from = skip_blanks(names_field, 0);
  size_t to = names_field.size();
  while (to > from && (names_field[to - 1] == ' ' || names_field[to - 1] == '\t')) --to;
  return shown_text(utf8(names_field.substr(from, to - from)));
}

std::string description_text(Utf8Converter& utf8, std::string_view description) {
  return shown_text(utf8(trim_line_end(description)));
}

// A host file name or path, or a message that names one, as a page shows it.
std::string host_text(std::string_view name) { return shown_text(host_name_utf8(name)); }

std::string entry_url(Utf8Converter& utf8, const Catalog& catalog, EntryRef ref) {
  return entry_href(host_name_utf8(catalog.manuals[ref.manual].name), utf8(entry_first_name(catalog, ref)));
}

// What the head of a page shows: its title, the query in the box, the search's choices.
struct PageHead {
  std::string_view title = "varek";
  std::string_view query = "";   // the box's value
  bool text_mode = false;        // the search's choice: names or text
  std::string_view manual = "";  // the manual chosen in the form, "" for all
  bool focus = false;            // the box takes the focus (the start page)
};

// The head of every page, up to and including <main>. The manual selector is there when the
// snapshot |catalog| holds more than one manual.
void page_start(std::string& out, const Labels& labels, const Catalog* catalog, const PageHead& head) {
  out += "<!DOCTYPE html><html lang=\"";
  out += labels.lang;
  out += "\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
  append_html(head.title, out);
  out += "</title><link rel=\"stylesheet\" href=\"/static/style.css\">\n"
         "<link rel=\"search\" type=\"application/opensearchdescription+xml\" href=\"/opensearch.xml\" title=\"varek\">\n"
         "<script src=\"/static/app.js\" defer></script></head><body>\n"
         "<header><a href=\"/\" id=\"home\">varek</a>\n"
         "<form id=\"search\" action=\"/search\" method=\"get\" role=\"search\">\n"
         "<input id=\"q\" name=\"q\" type=\"search\" value=\"";
  append_html(head.query, out);
  out += "\" autocomplete=\"off\" spellcheck=\"false\" aria-label=\"";
  out += labels.search;
  out += "\" accesskey=\"/\" role=\"combobox\" aria-autocomplete=\"list\" aria-controls=\"results\" aria-expanded=\"false\"";
  if (head.focus) out += " autofocus";
  out += ">\n<select id=\"in\" name=\"in\" aria-label=\"";
  out += labels.search;
  out += "\"><option value=\"names\"";
  if (!head.text_mode) out += " selected";
  out += ">";
  out += labels.in_names;
  out += "</option><option value=\"text\"";
  if (head.text_mode) out += " selected";
  out += ">";
  out += labels.in_text;
  out += "</option></select>\n";
  if (catalog && catalog->manuals.size() > 1) {
    Utf8Converter utf8;
    out += "<select id=\"m\" name=\"m\" aria-label=\"";
    out += labels.manual_choice;
    out += "\"><option value=\"\">";
    out += labels.all_manuals;
    out += "</option>";
    std::vector<std::string> listed;
    for (const CatalogManual& manual : catalog->manuals) {
      const std::string name = host_name_utf8(manual.name);
      if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
      listed.push_back(name);
      out += "<option value=\"";
      append_html(name, out);
      out += "\"";
      if (equal_ignoring_ascii_case(name, head.manual)) out += " selected";
      out += ">";
      append_html(shown_text(name), out);
      out += "</option>";
    }
    out += "</select>\n";
  }
  out += "<input type=\"hidden\" name=\"go\" value=\"1\"><button type=\"submit\">";
  out += labels.search;
  out += "</button></form></header>\n<main>\n";
}

void page_end(std::string& out) { out += "</main>\n</body></html>\n"; }

// A response of |status| whose body is |body| of the media type |type|.
HttpResponse typed_response(int status, std::string body, std::string_view type) {
  // Sets only the type; the headers common to all answers are added at the end of handle_request.
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", std::string(type));
  return response;
}

// A page in the words of |labels|, which the request's Accept-Language chose.
HttpResponse html_response(int status, const Labels& labels, std::string body) {
  HttpResponse response = typed_response(status, std::move(body), "text/html; charset=utf-8");
  response.headers.emplace_back("Content-Language", std::string(labels.lang));
  response.headers.emplace_back("Vary", "Accept-Language");
  return response;
}

HttpResponse plain_page(int status, const Labels& labels, std::string_view title, std::string_view text) {
  std::string out;
  page_start(out, labels, nullptr, {.title = title});
  out += "<p id=\"error\">";
  append_html(text, out);
  out += "</p>\n";
  page_end(out);
  return html_response(status, labels, std::move(out));
}

HttpResponse json_response(int status, std::string body) {
  return typed_response(status, std::move(body), "application/json; charset=utf-8");
}

HttpResponse json_error(int status, std::string_view message) {
  std::string body = "{\"error\":";
  // The quotes around the message come from append_json, not from the literals here.
  append_json(message, body);
  body += "}\n";
  return json_response(status, std::move(body));
}

// The address of the browse page of |manual| (UTF-8).
std::string browse_url(std::string_view manual) { return "/m/" + url_encode(manual) + "/"; }

// A search as the request asks for it.
struct SearchRequest {
  std::string query;       // q, as typed (UTF-8)
  bool text_mode = false;  // in=text
  std::string manual;      // m
  size_t page = 1;
  bool go = false;         // go=1: the form was sent by Enter in the box, so a name opens its entry
};

HttpResponse home_page(const Catalog& catalog, const Labels& labels) {
  Utf8Converter utf8;
  std::string out;
  page_start(out, labels, &catalog, {.title = "varek", .focus = true});
  out += "<section id=\"manuals\">\n";
  if (catalog.manuals.empty()) {
    out += "<p id=\"no-manuals\">";
    append_html(host_text(trim_line_end(no_index_file_text(catalog.dirs))), out);
    out += "</p>\n";
  }
  out += "<div class=\"scroll\"><table>\n<thead><tr><th>";
  out += labels.manual;
  out += "</th><th>";
  out += labels.title;
  out += "</th><th>";
  out += labels.entries;
  out += "</th><th>";
  out += labels.notes;
  out += "</th></tr></thead>\n<tbody>\n";
  for (const CatalogManual& manual : catalog.manuals) {
    const std::string name = host_name_utf8(manual.name);
    out += "<tr class=\"manual\"><td class=\"name\">";
    if (manual.usable()) {
      out += "<a href=\"";
      append_html(browse_url(name), out);
      out += "\">";
      append_html(shown_text(name), out);
      out += "</a>";
    } else {
      append_html(shown_text(name), out);
    }
    out += "</td><td class=\"title\">";
    append_html(host_text(manual.title), out);
    out += "</td><td class=\"entries\">" + std::to_string(manual.lines) + "</td><td class=\"notes\">";
    append_html(manual_notes(manual), out);
    if (manual.index_stale) {
      out += " (<code>mkmdf ";
      append_html(host_text(manual.manual_path), out);
      out += "</code>)";
    }
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n</section>\n";
  out += "<p id=\"summary\" role=\"status\" aria-live=\"polite\"></p>\n"
         "<ol id=\"results\" role=\"listbox\" aria-label=\"";
  out += labels.search;
  out += "\"></ol>\n";
  page_end(out);
  return html_response(200, labels, std::move(out));
}

// Takes the search parameters apart. Returns the error of a bad one, or "".
std::string read_search(const std::vector<std::pair<std::string, std::string>>& params, SearchRequest& search) {
  if (const std::string* q = param(params, "q")) search.query = *q;
  if (const std::string* in = param(params, "in")) {
    if (*in == "text")
      search.text_mode = true;
    else if (*in != "names" && !in->empty())
      return "in must be names or text";
  }
  if (const std::string* m = param(params, "m")) search.manual = *m;
  if (const std::string* go = param(params, "go")) search.go = *go == "1";
  if (const std::string* page = param(params, "page")) {
    size_t n = 0;
    if (page->empty() || page->size() > 6) return "bad page number";
    for (char c : *page) {
      if (c < '0' || c > '9') return "bad page number";
      n = n * 10 + static_cast<size_t>(c - '0');
    }
    if (n < 1 || n > kMaxPage) return "bad page number";
    search.page = n;
  }
  return "";
}

// |keyword| without a section number after the name ("memcpy(3)" is memcpy), as a name
// copied from a see-also list carries it.
std::string_view without_section_number(std::string_view keyword) {
  if (keyword.size() < 4 || keyword.back() != ')') return keyword;
  const size_t open = keyword.rfind('(');
  if (open == std::string_view::npos || open == 0 || open + 2 >= keyword.size()) return keyword;
  if (keyword[open + 1] < '0' || keyword[open + 1] > '9') return keyword;
  for (size_t i = open + 1; i + 1 < keyword.size(); ++i)
    if (!((keyword[i] >= '0' && keyword[i] <= '9') || (ascii_upper(keyword[i]) >= 'A' && ascii_upper(keyword[i]) <= 'Z')))
      return keyword;
  return keyword.substr(0, open);
}

// What a search found, and for a names search that found nothing the closest names.
struct Found {
  HitPage page;
  std::vector<std::string> closest;  // the manuals' bytes
  std::string exact;                 // the entry page of the name searched, when an entry has it
  std::string keyword;               // a text search's keyword without its manual part (the manuals' bytes)
};

// The lines of a text result: the printed lines of the entry that hold a match, the matches
// marked, at most kSnippetLines, and how many more lines hold one.
struct TextSnippet {
  std::vector<std::vector<SnippetPiece>> lines;
  size_t more = 0;
};

// The printed text of |ref| and the byte ranges of the matches of |keyword| in it (ASCII
// letters folded, as the web's text search folds them). Returns false when it cannot be read.
bool entry_matches(const Catalog& catalog, EntryRef ref, std::string_view keyword, std::string& text,
                   std::vector<TextRange>& marks) {
  std::vector<size_t> page_breaks;
  if (read_entry_text(catalog, ref, text, &page_breaks)) return false;
  marks = match_ranges(find_text_matches(text, page_breaks, keyword, true));
  return true;
}

TextSnippet text_snippet(const Catalog& catalog, EntryRef ref, std::string_view keyword) {
  TextSnippet snippet;
  std::string text;
  std::vector<TextRange> marks;
  if (!entry_matches(catalog, ref, keyword, text, marks)) return snippet;
  size_t line_start = 0;
  size_t next_mark = 0;
  for (const std::string_view line : printed_lines(text)) {
    const size_t line_end = line_start + line.size();
    while (next_mark < marks.size() && marks[next_mark].end <= line_start) ++next_mark;
    if (next_mark < marks.size() && marks[next_mark].begin < line_end) {
      if (snippet.lines.size() < kSnippetLines)
        snippet.lines.push_back(snippet_line(text, line_start, line_end, marks));
      else
        ++snippet.more;
    }
    line_start = line_end + 1;
  }
  return snippet;
}

// The address of a text result's entry: the entry page, its matches marked, at the first.
std::string text_result_url(Utf8Converter& utf8, const Catalog& catalog, EntryRef ref, std::string_view keyword) {
  return entry_url(utf8, catalog, ref) + "?hl=" + url_encode(utf8(keyword)) + "#match";
}

// The manuals of |mdf_pattern| named |manual| (UTF-8; empty: every one). A manual's name is its
// file name, the host's bytes: UTF-8 as the URL gives it, or its CP932 form for a name written on
// the manuals' own platform (host_name_utf8 shows such a name converted).
std::vector<uint32_t> manuals_named(WebContext& context, const Catalog& catalog, std::string_view mdf_pattern,
                                    const std::string& manual) {
  if (manual.empty()) return select_manuals(catalog, mdf_pattern, "");
  std::vector<uint32_t> found = select_manuals(catalog, mdf_pattern, apply_alias(context.settings, manual));
  if (const auto sjis = to_sjis(manual); found.empty() && sjis && *sjis != manual)
    found = select_manuals(catalog, mdf_pattern, apply_alias(context.settings, *sjis));
  return found;
}

// The results of a search, empty for an empty query or one that has no CP932 form.
Found run_search(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  Found found;
  if (search.query.empty()) return found;
  const auto keyword = to_sjis(search.query);
  if (!keyword) return found;
  const KeywordArgument argument = split_keyword_argument(context.settings, *keyword);
  const std::vector<uint32_t> manuals = manuals_named(context, catalog, argument.mdf_pattern, search.manual);
  if (manuals.empty() && !search.manual.empty()) return found;
  if (argument.keyword.empty()) return found;
  if (search.text_mode) {
    found.page = search_text(catalog, manuals, argument.keyword, search.page, context.stopping);
    found.keyword = argument.keyword;
    return found;
  }
  const std::string_view name = without_section_number(argument.keyword);
  found.page = search_names(catalog, manuals, name, search.page);
  if (found.page.total == 0) found.closest = closest_names(catalog, manuals, name);
  // The name itself, in the widths an index has it: Enter in the box opens its entry.
  // The top result is the name's own when it ranks first or second (an entry has that name).
  if (!found.page.hits.empty() && search.page == 1) {
    const EntryRef top = found.page.hits.front();
    std::string query;
    fold_for_search(name, query);
    std::vector<std::string> folded_names;
    for (std::string_view each : entry_names(catalog, top)) fold_for_search(each, folded_names.emplace_back());
    const std::vector<std::string_view> names(folded_names.begin(), folded_names.end());
    if (name_rank(names, query) <= NameRank::kOtherName) {
      // The name as the index writes it (strcpy for STRCPY or ｓｔｒｃｐｙ).
      std::string_view written;
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == query) written = entry_names(catalog, top)[i];
      Utf8Converter utf8;
      found.exact = entry_href(host_name_utf8(catalog.manuals[top.manual].name), utf8(written));
    }
  }
  return found;
}

std::string search_link(std::string_view base, const SearchRequest& search, size_t page) {
  // Percent-encoded but not yet escaped: the '&' signs are bare, so the caller passes the link
  // through append_html or append_json, whichever suits its output.
  std::string link(base);
  link += "?q=" + url_encode(search.query) + "&in=" + (search.text_mode ? "text" : "names");
  if (!search.manual.empty()) link += "&m=" + url_encode(search.manual);
  link += "&page=" + std::to_string(page);
  return link;
}

// Where a closest name links to: its entry in the chosen manual, else in any.
std::string closest_url(const SearchRequest& search, std::string_view name_utf8) {
  return entry_href(search.manual, name_utf8);
}

HttpResponse search_page(WebContext& context, const Catalog& catalog, const SearchRequest& search, const Labels& labels) {
  Utf8Converter utf8;
  const Found found = run_search(context, catalog, search);
  if (search.go && !found.exact.empty()) {
    // Enter in the box with the name of an entry: that entry, not a list of one.
    HttpResponse moved = plain_page(303, labels, "See other", found.exact);
    moved.headers.emplace_back("Location", found.exact);
    return moved;
  }
  const std::vector<EntryRef>& hits = found.page.hits;
  std::string out;
  const std::string title = search.query.empty() ? std::string("varek") : search.query + " - varek";
  page_start(out, labels, &catalog,
             {.title = title, .query = search.query, .text_mode = search.text_mode, .manual = search.manual});
  out += "<p id=\"summary\" role=\"status\" aria-live=\"polite\">";
  const size_t first = (search.page - 1) * kResultsPerPage + 1;
  if (search.query.empty()) {
    out += labels.type_a_name;
  } else if (hits.empty()) {
    out += labels.no_results_before;
    append_html(search.query, out);
    out += labels.no_results_after;
  } else if (!search.text_mode) {
    out += result_count(labels, found.page.total);
    if (found.page.total > hits.size()) {
      out += ", " + std::to_string(first) + "\xE2\x80\x93" + std::to_string(first + hits.size() - 1);
      out += labels.shown;
    }
  } else {
    out += labels.results_from;
    out += std::to_string(first) + "\xE2\x80\x93" + std::to_string(first + hits.size() - 1);
    if (found.page.more) out += labels.more_follow;
  }
  out += "</p>\n";
  if (!found.closest.empty()) {
    out += "<p id=\"closest\">";
    out += labels.did_you_mean;
    for (size_t i = 0; i < found.closest.size(); ++i) {
      const std::string name = utf8(found.closest[i]);
      out += i == 0 ? " " : ", ";
      out += "<a href=\"";
      append_html(closest_url(search, name), out);
      out += "\">";
      append_html(name, out);
      out += "</a>";
    }
    out += "</p>\n";
  }
  for (const Problem& problem : found.page.problems) {
    out += "<p class=\"problem\">";
    append_html(host_text(trim_line_end(problem.text)), out);
    out += "</p>\n";
  }
  out += "<ol id=\"results\" role=\"listbox\" aria-label=\"";
  out += labels.search;
  out += "\">\n";
  for (size_t i = 0; i < hits.size(); ++i) {
    const EntryRef hit = hits[i];
    out += "<li class=\"result\" role=\"option\" id=\"r" + std::to_string(i) + "\"><a class=\"entry\" href=\"";
    append_html(search.text_mode ? text_result_url(utf8, catalog, hit, found.keyword) : entry_url(utf8, catalog, hit), out);
    out += "\">";
    append_html(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += "</a> <span class=\"manual\">";
    append_html(host_text(catalog.manuals[hit.manual].name), out);
    out += "</span> <span class=\"desc\" lang=\"ja\">";
    append_html(description_text(utf8, entry_description(catalog, hit)), out);
    out += "</span>";
    if (search.text_mode) {
      const TextSnippet snippet = text_snippet(catalog, hit, found.keyword);
      if (!snippet.lines.empty()) {
        out += "<pre class=\"lines\" lang=\"ja\">";
        for (const std::vector<SnippetPiece>& line : snippet.lines) {
          for (const SnippetPiece& piece : line) {
            if (piece.marked) out += "<mark>";
            append_html(piece.text, out);
            if (piece.marked) out += "</mark>";
          }
          out += '\n';
        }
        out += "</pre>";
      }
      if (snippet.more > 0) {
        out += "<span class=\"more-lines\">";
        out += more_lines(labels, snippet.more);
        out += "</span>";
      }
    }
    out += "</li>\n";
  }
  out += "</ol>\n";
  if (found.page.more) {
    out += "<a id=\"next\" href=\"";
    append_html(search_link("/search", search, search.page + 1), out);
    out += "\">";
    out += labels.next;
    out += "</a>\n";
  }
  page_end(out);
  return html_response(200, labels, std::move(out));
}

HttpResponse search_json(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  Utf8Converter utf8;
  const Found found = run_search(context, catalog, search);
  std::string out = "{\"query\":";
  append_json(search.query, out);
  out += ",\"in\":";
  out += search.text_mode ? "\"text\"" : "\"names\"";
  out += ",\"results\":[";
  for (size_t i = 0; i < found.page.hits.size(); ++i) {
    const EntryRef hit = found.page.hits[i];
    if (i > 0) out += ",";
    out += "{\"manual\":";
    append_json(host_text(catalog.manuals[hit.manual].name), out);
    out += ",\"names\":";
    append_json(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += ",\"description\":";
    append_json(description_text(utf8, entry_description(catalog, hit)), out);
    out += ",\"url\":";
    append_json(search.text_mode ? text_result_url(utf8, catalog, hit, found.keyword) : entry_url(utf8, catalog, hit), out);
    if (search.text_mode) {
      // The lines that hold a match, as pieces of text, each marked or not.
      const TextSnippet snippet = text_snippet(catalog, hit, found.keyword);
      out += ",\"lines\":[";
      for (size_t l = 0; l < snippet.lines.size(); ++l) {
        if (l > 0) out += ",";
        out += "[";
        for (size_t k = 0; k < snippet.lines[l].size(); ++k) {
          if (k > 0) out += ",";
          out += "{\"text\":";
          append_json(snippet.lines[l][k].text, out);
          out += snippet.lines[l][k].marked ? ",\"mark\":true}" : ",\"mark\":false}";
        }
        out += "]";
      }
      out += "],\"more_lines\":" + std::to_string(snippet.more);
    }
    out += "}";
  }
  out += "],\"next\":";
  if (found.page.more)
    append_json(search_link("/api/search", search, search.page + 1), out);
  else
    out += "null";
  if (!search.text_mode) {
    out += ",\"total\":" + std::to_string(found.page.total);
    out += ",\"exact\":";
    if (found.exact.empty())
      out += "null";
    else
      append_json(found.exact, out);
    out += ",\"closest\":[";
    for (size_t i = 0; i < found.closest.size(); ++i) {
      const std::string name = utf8(found.closest[i]);
      if (i > 0) out += ",";
      out += "{\"name\":";
      append_json(name, out);
      out += ",\"url\":";
      append_json(closest_url(search, name), out);
      out += "}";
    }
    out += "]";
  }
  out += "}\n";
  return json_response(200, std::move(out));
}

// The group of the jump bar that a name whose first character is |first| (UTF-8, folded to
// full-width katakana and upper-case ASCII) falls in: 0-25 for A-Z, 26-35 for the kana rows
// ア to ワ, 36 for every other character.
constexpr size_t kLetterGroups = 26;
constexpr size_t kKanaRows = 10;
constexpr size_t kOtherGroup = kLetterGroups + kKanaRows;
// The first katakana of each row (ァ, カ, サ, タ, ナ, ハ, マ, ャ, ラ, ヮ), the row's label after it.
constexpr char32_t kKanaRowStart[kKanaRows] = {0x30A1, 0x30AB, 0x30B5, 0x30BF, 0x30CA,
                                               0x30CF, 0x30DE, 0x30E3, 0x30E9, 0x30EE};
constexpr std::string_view kKanaRowLabel[kKanaRows] = {"ア", "カ", "サ", "タ", "ナ", "ハ", "マ", "ヤ", "ラ", "ワ"};

// The code point of the UTF-8 character that begins |text|, 0 when none does.
char32_t first_code_point(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return c;
  const size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  if (text.size() <= n) return 0;
  char32_t code = c & (0x3F >> n);
  for (size_t i = 1; i <= n; ++i) code = code << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  return code;
}

size_t jump_group(char32_t code) {
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  if (code >= 'A' && code <= 'Z') return code - 'A';
  if (code >= 0x3041 && code <= 0x3096) code += 0x60;  // hiragana as katakana
  if (code == 0x30F4) return kLetterGroups;             // ヴ with ウ
  if (code == 0x30F5 || code == 0x30F6) return kLetterGroups + 1;  // small ヵ ヶ with カ
  if (code >= 0x30A1 && code <= 0x30F3)
    for (size_t row = kKanaRows; row-- > 0;)
      if (code >= kKanaRowStart[row]) return kLetterGroups + row;
  return kOtherGroup;
}

// The browse page of |manual|: its entries in index order, kBrowsePerPage a page, with a jump
// bar to the first entry of each first character.
HttpResponse browse_page(const Catalog& catalog, uint32_t m, size_t page, const Labels& labels) {
  Utf8Converter utf8;
  const CatalogManual& manual = catalog.manuals[m];
  const std::string name = host_name_utf8(manual.name);
  const size_t count = manual.entries.size();
  const size_t pages = std::max<size_t>(1, (count + kBrowsePerPage - 1) / kBrowsePerPage);
  if (page > pages) return plain_page(404, labels, labels.not_found, labels.no_such_page);
  std::string out;
  const std::string title = std::string(labels.browse) + shown_text(name) + " - varek";
  page_start(out, labels, &catalog, {.title = title, .manual = name});
  out += "<h1 id=\"browse\">";
  out += labels.browse;
  append_html(shown_text(name), out);
  out += "</h1>\n<p class=\"manual-title\">";
  append_html(host_text(manual.title), out);
  out += " \xC2\xB7 " + entry_count(labels, count) + "</p>\n";
  // The first entry of each group, in index order.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> first_of(kOtherGroup + 1, kNone);
  std::string folded;
  for (size_t i = 0; i < count; ++i) {
    folded.clear();
    fold_for_search(entry_first_name(catalog, {m, static_cast<uint32_t>(i)}), folded);
    const size_t group =
        folded.empty() ? kOtherGroup : jump_group(first_code_point(utf8(folded.substr(0, sjis_char_length(folded, 0)))));
    if (first_of[group] == kNone) first_of[group] = i;
  }
  out += "<nav id=\"jump\" aria-label=\"";
  out += labels.contents;
  out += "\">";
  for (size_t group = 0; group <= kOtherGroup; ++group) {
    std::string label = group < kLetterGroups ? std::string(1, static_cast<char>('A' + group))
                        : group < kOtherGroup ? std::string(kKanaRowLabel[group - kLetterGroups])
                                              : std::string(labels.other_chars);
    if (group > 0) out += ' ';  // apart in a text browser too
    if (first_of[group] == kNone) {
      out += "<span class=\"empty\">" + label + "</span>";
      continue;
    }
    const size_t on_page = first_of[group] / kBrowsePerPage + 1;
    out += "<a href=\"";
    if (on_page != page) out += "?page=" + std::to_string(on_page);
    out += "#e" + std::to_string(first_of[group]) + "\">" + label + "</a>";
  }
  out += "</nav>\n";
  auto pager = [&](std::string_view id) {
    if (pages == 1) return;
    out += "<nav class=\"pages\" id=\"";
    out += id;
    out += "\">";
    if (page > 1) out += "<a rel=\"prev\" href=\"?page=" + std::to_string(page - 1) + "\">\xE2\x86\x90</a> ";
    out += std::to_string(page) + std::string(labels.page_of) + std::to_string(pages);
    if (page < pages) {
      out += " <a rel=\"next\" href=\"?page=" + std::to_string(page + 1) + "\">";
      out += labels.next;
      out += " \xE2\x86\x92</a>";
    }
    out += "</nav>\n";
  };
  pager("pages-top");
  out += "<ol id=\"entries\" start=\"" + std::to_string((page - 1) * kBrowsePerPage + 1) + "\">\n";
  const size_t end = std::min(count, page * kBrowsePerPage);
  for (size_t i = (page - 1) * kBrowsePerPage; i < end; ++i) {
    const EntryRef ref{m, static_cast<uint32_t>(i)};
    out += "<li id=\"e" + std::to_string(i) + "\"><a class=\"entry\" href=\"";
    append_html(entry_url(utf8, catalog, ref), out);
    out += "\">";
    append_html(names_text(utf8, entry_names_field(catalog, ref)), out);
    out += "</a> <span class=\"desc\" lang=\"ja\">";
    append_html(description_text(utf8, entry_description(catalog, ref)), out);
    out += "</span></li>\n";
  }
  out += "</ol>\n";
  pager("pages-bottom");
  page_end(out);
  return html_response(200, labels, std::move(out));
}

// The anchor of a section headed |heading| (UTF-8): the text between 【 and 】, made unique on
// the page by "-2", "-3" ... after it; |ids| holds those given out.
std::string section_id(std::string_view heading, std::vector<std::string>& ids) {
  constexpr std::string_view kOpen = "\xE3\x80\x90";   // 【
  constexpr std::string_view kClose = "\xE3\x80\x91";  // 】
  if (heading.starts_with(kOpen)) heading.remove_prefix(kOpen.size());
  if (heading.ends_with(kClose)) heading.remove_suffix(kClose.size());
  std::string id;
  for (char c : heading) id += c == ' ' || c == '\t' ? '_' : c;  // an id holds no blank
  if (id.empty()) id = "section";
  std::string unique = id;
  for (int n = 2; std::find(ids.begin(), ids.end(), unique) != ids.end(); ++n) unique = id + "-" + std::to_string(n);
  ids.push_back(unique);
  return unique;
}

// Appends the printed text |text| of an entry as its sections: an outline linking to each
// heading, then each section with its heading as a heading element and its lines in a block,
// the synopsis and the examples marked for their copy buttons (data-copy).
void append_sections(Utf8Converter& utf8, std::string_view text, const LinkFor& link_for, const Labels& labels,
                     std::vector<std::string>& ids, std::vector<TextRange> marks, std::string& first_mark_id,
                     std::string& out) {
  const std::vector<EntrySection> sections = entry_sections(text);
  std::vector<std::string> anchors;
  for (const EntrySection& section : sections)
    anchors.push_back(section.kind == SectionKind::kUntitled ? "" : section_id(utf8(section.heading), ids));
  if (std::count_if(sections.begin(), sections.end(), [](const EntrySection& s) { return s.kind != SectionKind::kUntitled; }) > 1) {
    out += "<nav class=\"outline\" aria-label=\"";
    out += labels.contents;
    out += "\"><ol>";
    for (size_t i = 0; i < sections.size(); ++i) {
      if (anchors[i].empty()) continue;
      out += "<li><a href=\"#";
      append_html(url_encode(anchors[i]), out);
      out += "\">";
      append_html(utf8(sections[i].heading), out);
      out += "</a></li>";
    }
    out += "</ol></nav>\n";
  }
  EntryHtml html;
  entry_html_begin(html, text, sections, link_for, std::move(marks));
  html.first_mark_id = first_mark_id;
  out += "<div class=\"text\" lang=\"ja\">";
  for (size_t i = 0; i < sections.size(); ++i) {
    const EntrySection& section = sections[i];
    const bool copy = section.kind == SectionKind::kSynopsis || section.kind == SectionKind::kExamples;
    if (!anchors[i].empty()) {
      out += "<section class=\"sec\" id=\"";
      append_html(anchors[i], out);
      out += "\"";
      if (copy) out += " data-copy";
      out += "><h2 class=\"heading\">";
      append_entry_range(html, section.begin, section.body, out);
      out += "</h2>";
    }
    const size_t body = anchors[i].empty() ? section.begin : section.body;
    if (body < section.end) {
      out += "<pre class=\"text\">";
      append_entry_range(html, body, section.end, out);
      out += "</pre>";
    }
    if (!anchors[i].empty()) out += "</section>";
    out += "\n";
  }
  out += "</div>\n";
  first_mark_id = html.first_mark_id;  // still to give out when this text had no match
}

// The entries of |name| in |manuals| as a page; 404 with the closest names when there is none.
// Each lists at most kMaxReferrers entries that refer to it, unless |all_referrers|.
HttpResponse entry_page(WebContext& context, const Catalog& catalog, const std::vector<uint32_t>& manuals,
                        const std::string& name_utf8, std::string_view link_manual, bool all_referrers,
                        std::string_view highlight, const Labels& labels) {
  Utf8Converter utf8;
  const auto name = to_sjis(name_utf8);
  const std::vector<EntryRef> hits = name ? find_entries(catalog, manuals, *name) : std::vector<EntryRef>{};
  std::string out;
  const std::string title = shown_text(name_utf8) + " - varek";
  if (hits.empty()) {
    page_start(out, labels, &catalog, {.title = title, .query = name_utf8});
    out += "<p id=\"not-found\">";
    out += labels.no_entry_before;
    append_html(shown_text(name_utf8), out);
    out += labels.no_entry_after;
    out += "</p>\n<ul id=\"closest\">\n";
    if (name)
      for (const std::string& close : closest_names(catalog, manuals, *name)) {
        out += "<li><a href=\"";
        const std::string close_utf8 = utf8(close);
        append_html(entry_href(link_manual, close_utf8), out);
        out += "\">";
        append_html(shown_text(close_utf8), out);
        out += "</a></li>\n";
      }
    out += "</ul>\n";
    page_end(out);
    return html_response(404, labels, std::move(out));
  }
  page_start(out, labels, &catalog, {.title = title});
  const std::vector<uint32_t> every_manual = all_manuals(catalog);
  // NAME's own entries come first (rank 1); an entry after them that has NAME as another of
  // its names is an overview that lists it among others, and says so.
  std::string query;
  fold_for_search(*name, query);
  auto rank_of = [&](EntryRef ref) {
    std::vector<std::string> folded;
    for (std::string_view each : entry_names(catalog, ref)) fold_for_search(each, folded.emplace_back());
    return name_rank(std::vector<std::string_view>(folded.begin(), folded.end()), query);
  };
  const bool has_own = std::any_of(hits.begin(), hits.end(), [&](EntryRef ref) { return rank_of(ref) == NameRank::kFirstName; });
  std::vector<std::string> ids;  // the anchors of the page, each once
  // A text result's keyword (hl=): its matches marked, the first the anchor #match.
  const std::optional<std::string> marked = highlight.empty() ? std::nullopt : to_sjis(highlight);
  std::string first_mark_id = "match";
  std::string text;
  for (const EntryRef& hit : hits) {
    const CatalogManual& manual = catalog.manuals[hit.manual];
    out += "<article class=\"entry\">\n<h1 class=\"names\">";
    append_html(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += "</h1>\n";
    if (has_own && rank_of(hit) != NameRank::kFirstName) {
      out += "<p class=\"overview\">";
      out += labels.overview;
      out += "<code>";
      append_html(shown_text(name_utf8), out);
      out += "</code>";
      out += labels.overview_among;
      out += std::to_string(entry_names(catalog, hit).size());
      out += labels.overview_names;
      out += "</p>\n";
    }
    out += "<p class=\"desc\" lang=\"ja\">";
    append_html(description_text(utf8, entry_description(catalog, hit)), out);
    out += "</p>\n<p class=\"manual\"><a href=\"";
    const std::string manual_utf8 = host_name_utf8(manual.name);
    append_html(browse_url(manual_utf8), out);
    out += "\">";
    append_html(shown_text(manual_utf8), out);
    out += "</a></p>\n";
    std::vector<TextRange> marks;
    std::vector<size_t> page_breaks;
    if (const std::optional<Problem> problem = read_entry_text(catalog, hit, text, &page_breaks)) {
      out += "<p class=\"problem\">";
      append_html(host_text(trim_line_end(problem->text)), out);
      out += "</p>\n</article>\n";
      continue;
    }
    const std::vector<uint32_t> own{hit.manual};
    LinkFor link_for = [&](std::string_view cited) -> std::optional<std::string> {
      const std::string cited_utf8 = utf8(cited);
      if (has_name(catalog, own, cited)) return entry_href(manual_utf8, cited_utf8);
      if (has_name(catalog, every_manual, cited)) return entry_href("", cited_utf8);
      return std::nullopt;
    };
    if (marked && !marked->empty()) marks = match_ranges(find_text_matches(text, page_breaks, *marked, true));
    append_sections(utf8, text, link_for, labels, ids, std::move(marks), first_mark_id, out);
    const std::vector<EntryRef> citing = referring_entries(catalog, hit, context.stopping);
    if (!citing.empty()) {
      out += "<section class=\"referenced-by\"><h2>";
      out += labels.referenced_by;
      out += " (" + std::to_string(citing.size()) + ")</h2><ul>\n";
      const size_t shown = all_referrers ? citing.size() : std::min(citing.size(), kMaxReferrers);
      for (size_t k = 0; k < shown; ++k) {
        const EntryRef& c = citing[k];
        out += "<li><a href=\"";
        append_html(entry_url(utf8, catalog, c), out);
        out += "\">";
        append_html(names_text(utf8, entry_names_field(catalog, c)), out);
        out += "</a>";
        if (c.manual != hit.manual) {
          out += " <span class=\"manual\">";
          append_html(host_text(catalog.manuals[c.manual].name), out);
          out += "</span>";
        }
        out += "</li>\n";
      }
      out += "</ul>";
      if (shown < citing.size()) {
        out += "<p class=\"all-referrers\"><a href=\"?refs=all\">";
        out += labels.all_referrers;
        out += entry_count(labels, citing.size());
        out += "</a></p>";
      }
      out += "</section>\n";
    }
    out += "</article>\n";
  }
  page_end(out);
  return html_response(200, labels, std::move(out));
}

// The OpenSearch description that lets a browser's address bar search this server, at the
// address |host| that the request named (one that is_allowed_host let through).
HttpResponse opensearch(std::string_view host) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n"
      "<ShortName>varek</ShortName>\n<Description>varek manuals</Description>\n"
      "<InputEncoding>UTF-8</InputEncoding>\n<Url type=\"text/html\" method=\"get\" template=\"http://";
  append_html(host, out);
  out += "/?q={searchTerms}\"/>\n</OpenSearchDescription>\n";
  return typed_response(200, std::move(out), "application/opensearchdescription+xml; charset=utf-8");
}

HttpResponse asset(std::string_view body, std::string_view type) {
  HttpResponse response = typed_response(200, std::string(body), type);
  // Lets a browser store the file but makes it ask again before each use, so changed assets are
  // picked up under the same address.
  response.headers.emplace_back("Cache-Control", "no-cache");
  return response;
}

// The path's segments after the leading '/', decoded. Sets |status| to 400 for bad
// percent-encoding or bytes that are no UTF-8, to 404 for a segment that would reach into
// another path ("..", ".", a '/' or NUL of its own).
std::vector<std::string> path_segments(std::string_view path, int& status) {
  std::vector<std::string> segments;
  status = 0;
  // Skips the leading '/', which route() has checked for. "/m/lib/strcpy" gives three segments;
  // "/" gives a single empty one, and a trailing '/' adds an empty one at the end.
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Decoding follows the split, so an encoded '/' stays inside its segment, where the test below
    // sees it, instead of creating a new one.
    auto segment = url_decode(path.substr(start, end - start), false);
    if (!segment || !is_utf8(*segment)) {
      status = 400;
      return {};
    }
    if (*segment == ".." || *segment == "." || segment->find('/') != std::string::npos ||
        segment->find('\0') != std::string::npos)
      status = 404;
    segments.push_back(std::move(*segment));
    start = end + 1;
  }
  return segments;
}

HttpResponse route(WebContext& context, const HttpRequest& request, const Labels& labels) {
  const std::string_view target = request.target;
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
  const bool api = path == "/api/search";
  if (query.size() > kMaxQueryBytes || path.size() > kMaxPathBytes)
    return api ? json_error(414, "the query is too long") : plain_page(414, labels, "URI too long", labels.address_too_long);
  if (!is_url_text(target) || path.empty() || path[0] != '/')
    return api ? json_error(400, "bad bytes in the address")
               : plain_page(400, labels, labels.bad_request, labels.bad_address_bytes);
  int status = 0;
  const std::vector<std::string> segments = path_segments(path, status);
  if (status == 400)
    return api ? json_error(400, "bad bytes in the address") : plain_page(400, labels, labels.bad_request, labels.bad_address);
  if (status == 404) return plain_page(404, labels, labels.not_found, labels.no_such_page);
  const auto params = parse_query(query);
  if (!params)
    return api ? json_error(400, "bad bytes in the query") : plain_page(400, labels, labels.bad_request, labels.bad_query);

  if (path == "/static/app.js") return asset(kAppScript, "text/javascript; charset=utf-8");
  if (path == "/static/style.css") return asset(kStyleSheet, "text/css; charset=utf-8");
  if (path == "/opensearch.xml") {
    const std::string* host = header_value(request, "Host");
    return opensearch(host ? *host : "127.0.0.1");
  }

  if (path == "/search" || api || (path == "/" && param(*params, "q"))) {
    SearchRequest search;
    const std::string error = read_search(*params, search);
    if (!error.empty()) return api ? json_error(400, error) : plain_page(400, labels, labels.bad_request, error);
    const auto catalog = current_catalog(context);
    if (api) return search_json(context, *catalog, search);
    if (path == "/" && search.query.empty()) return home_page(*catalog, labels);
    return search_page(context, *catalog, search, labels);
  }
  if (path == "/") return home_page(*current_catalog(context), labels);
  // The entry's name is the last segment, or the query's name where no segment can carry it
  // (entry_href); /m/MANUAL/ without one is the manual's browse page.
  const std::string* query_name = segments.empty() || !segments.back().empty() ? nullptr : param(*params, "name");
  const std::string name = query_name ? *query_name : segments.empty() ? std::string() : segments.back();
  const std::string* refs = param(*params, "refs");
  const std::string* hl = param(*params, "hl");
  if (segments.size() >= 2 && segments.size() <= 3 && segments[0] == "m" && !segments[1].empty()) {
    const auto catalog = current_catalog(context);
    const std::vector<uint32_t> manuals = manuals_named(context, *catalog, "*.MDF", segments[1]);
    if (manuals.empty())
      return plain_page(404, labels, labels.not_found, std::string(labels.no_manual) + shown_text(segments[1]) + "'.");
    if (segments.size() == 2) {
      // /m/MANUAL is the browse page's address without its closing '/'.
      HttpResponse moved = plain_page(308, labels, "Permanent redirect", browse_url(segments[1]));
      moved.headers.emplace_back("Location", browse_url(segments[1]));
      return moved;
    }
    if (name.empty()) {
      SearchRequest paging;  // only its page
      if (!read_search(*params, paging).empty()) return plain_page(400, labels, labels.bad_request, labels.bad_query);
      const CatalogManual& first = catalog->manuals[manuals[0]];
      if (!first.usable()) {
        const std::string problem = first.problem ? host_text(trim_line_end(first.problem->text)) : manual_notes(first);
        return plain_page(404, labels, labels.not_found, problem);
      }
      return browse_page(*catalog, manuals[0], paging.page, labels);
    }
    return entry_page(context, *catalog, manuals, name, segments[1], refs && *refs == "all", hl ? *hl : "", labels);
  }
  if (segments.size() == 2 && segments[0] == "n" && !name.empty()) {
    const auto catalog = current_catalog(context);
    return entry_page(context, *catalog, all_manuals(*catalog), name, "", refs && *refs == "all", hl ? *hl : "",
                      labels);
  }
  return plain_page(404, labels, labels.not_found, labels.no_such_page);
}

// The reason phrase of the statuses this server answers with.
void add_security_headers(HttpResponse& response) {
  // These go on error pages and assets as well as on ordinary pages, as handle_request calls this
  // for each response.
  response.headers.emplace_back("Content-Security-Policy", std::string(kContentSecurityPolicy));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Referrer-Policy", "no-referrer");
  response.headers.emplace_back("X-Frame-Options", "DENY");
  response.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
}

// Takes a Host header's value apart into its name ("localhost", "[::1]") and its port (digits,
// empty when there is none). Returns false when it is not of that form: a port with anything but
// digits ("80@evil.example", "1:evil.example"), or a byte that no host name holds.
bool split_host(std::string_view host, std::string_view& name, std::string_view& port) {
  size_t name_end = 0;
  if (!host.empty() && host.front() == '[') {
    name_end = host.find(']');
    if (name_end == std::string_view::npos) return false;
    ++name_end;
  } else {
    name_end = std::min(host.find(':'), host.size());
  }
  name = host.substr(0, name_end);
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '@' || c == '/' || c == '\\' || c == '?' || c == '#') return false;
  }
  if (name_end == host.size()) {
    port = {};
    return true;
  }
  if (host[name_end] != ':') return false;
  port = host.substr(name_end + 1);
  return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_well_formed_host(std::string_view host) {
  std::string_view name, port;
  return split_host(host, name, port);
}

bool is_allowed_host(std::string_view host, std::string_view listen_host, int listen_port) {
  std::string_view name, port;
  if (!split_host(host, name, port)) return false;
  // A port, when given, is the one listened on: another names another server of this host.
  if (!port.empty()) {
    const size_t digits = port.find_first_not_of('0');
    if (digits == std::string_view::npos || port.size() - digits > 5 ||
        std::stoi(std::string(port.substr(digits))) != listen_port)
      return false;
  }
  const std::string folded = lower(name);
  if (folded == "localhost" || folded == "127.0.0.1" || folded == "[::1]") return true;
  if (listen_host.empty()) return false;
  const std::string listen = lower(listen_host);
  return folded == listen || folded == "[" + listen + "]";
}

std::shared_ptr<const Catalog> current_catalog(WebContext& context) { return refresh_catalog(context.catalogs); }

HttpResponse handle_request(WebContext& context, const HttpRequest& request) {
  size_t header_bytes = 0;
  for (const auto& [key, value] : request.headers) header_bytes += key.size() + value.size() + 4;
  HttpResponse response;
  const std::string* host = header_value(request, "Host");
  const std::string* accept_language = header_value(request, "Accept-Language");
  const auto hosts = std::count_if(request.headers.begin(), request.headers.end(),
                                   [](const auto& field) { return equal_ignoring_ascii_case(field.first, "Host"); });
  // The refusals below are in English: they answer requests that are no reader's.
  if (header_bytes > kMaxHeaderBytes) {
    response = plain_page(431, kEnglish, "Request header fields too large", "The request's header fields are too large.");
  } else if (hosts > 1 || (host && !is_well_formed_host(*host))) {
    // Two Host fields could name two servers, one for each reader of the request.
    response = plain_page(400, kEnglish, "Bad request", "The request's Host header is not well-formed.");
  } else if (!host || !is_allowed_host(*host, context.listen_host, context.listen_port)) {
    response = plain_page(403, kEnglish, "Forbidden", "This server answers requests for localhost only.");
  } else if (request.method != "GET" && request.method != "HEAD") {
    response = plain_page(405, kEnglish, "Method not allowed", "Only GET and HEAD are answered.");
    response.headers.emplace_back("Allow", "GET, HEAD");
  } else if (request.has_body) {
    response = plain_page(413, kEnglish, "Content too large", "A request may not carry a body.");
  } else {
    response = route(context, request, labels_for(accept_language ? *accept_language : ""));
  }
  add_security_headers(response);
  return response;
}

// Routing, the safety checks, and the pages and JSON of each route.
#include "web/handlers.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "web/assets.h"
#include "web/render.h"

namespace {

// ---- the request taken apart -------------------------------------------------------------

// A response of |status| with a short HTML page saying |text|.
HttpResponse plain_page(int status, std::string_view title, std::string_view text);

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

const std::string* header_value(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (equal_ignoring_ascii_case(key, name)) return &value;
  return nullptr;
}

// The query parameters, decoded; nothing when one is not well-formed UTF-8 or percent-encoding.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> params;
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      auto key = url_decode(pair.substr(0, eq), true);
      auto value = url_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
      if (!key || !value || !is_utf8(*key) || !is_utf8(*value)) return std::nullopt;
      params.emplace_back(std::move(*key), std::move(*value));
    }
    start = end + 1;
  }
  return params;
}

const std::string* param(const std::vector<std::pair<std::string, std::string>>& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (key == name) return &value;
  return nullptr;
}

// Whether a raw request target holds only bytes a URL may hold: printable ASCII.
bool is_url_text(std::string_view target) {
  for (char c : target) {
    const unsigned char b = static_cast<unsigned char>(c);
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

// The head of every page, up to and including <main>.
void page_start(std::string& out, std::string_view title, std::string_view query, bool text_mode) {
  out += "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
  append_html(title, out);
  out += "</title><link rel=\"stylesheet\" href=\"/static/style.css\">\n"
         "<script src=\"/static/app.js\" defer></script></head><body>\n"
         "<header><a href=\"/\" id=\"home\">varek</a>\n"
         "<form id=\"search\" action=\"/search\" method=\"get\" role=\"search\">\n"
         "<input id=\"q\" name=\"q\" type=\"search\" value=\"";
  append_html(query, out);
  out += "\" autocomplete=\"off\" spellcheck=\"false\" aria-label=\"Search\" accesskey=\"/\">\n"
         "<select id=\"in\" name=\"in\"><option value=\"names\"";
  if (!text_mode) out += " selected";
  out += ">names</option><option value=\"text\"";
  if (text_mode) out += " selected";
  out += ">text</option></select>\n<button type=\"submit\">Search</button></form></header>\n<main>\n";
}

void page_end(std::string& out) {
  out += "</main>\n<div id=\"keys\" hidden><h2>Keys</h2><dl>"
         "<dt><kbd>/</kbd></dt><dd>search box</dd>"
         "<dt><kbd>\xE2\x86\x91</kbd> <kbd>\xE2\x86\x93</kbd> (<kbd>k</kbd> <kbd>j</kbd>)</dt><dd>move through the results</dd>"
         "<dt><kbd>Enter</kbd></dt><dd>open the result</dd><dt><kbd>Esc</kbd></dt><dd>clear the search</dd>"
         "<dt><kbd>?</kbd></dt><dd>show these keys</dd></dl></div>\n</body></html>\n";
}

// A response of |status| whose body is |body| of the media type |type|.
HttpResponse typed_response(int status, std::string body, std::string_view type) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", std::string(type));
  return response;
}

HttpResponse html_response(int status, std::string body) {
  return typed_response(status, std::move(body), "text/html; charset=utf-8");
}

HttpResponse plain_page(int status, std::string_view title, std::string_view text) {
  std::string out;
  page_start(out, title, "", false);
  out += "<p id=\"error\">";
  append_html(text, out);
  out += "</p>\n";
  page_end(out);
  return html_response(status, std::move(out));
}

HttpResponse json_response(int status, std::string body) {
  return typed_response(status, std::move(body), "application/json; charset=utf-8");
}

HttpResponse json_error(int status, std::string_view message) {
  std::string body = "{\"error\":";
  append_json(message, body);
  body += "}\n";
  return json_response(status, std::move(body));
}

// The stem of a manual's title that its editions share: the file name without its extension
// and without the version at its end (digits, '.', '_', '-'), ASCII letters lower-cased.
std::string title_stem(std::string_view title) {
  const size_t dot = title.rfind('.');
  if (dot != std::string_view::npos && dot > 0) title = title.substr(0, dot);
  while (!title.empty() && ((title.back() >= '0' && title.back() <= '9') || title.back() == '.' ||
                            title.back() == '_' || title.back() == '-'))
    title.remove_suffix(1);
  return lower(title);
}

// Links to the comparisons of the manuals whose titles share a stem: each with the next one of
// its stem in the order of their titles, the older edition's title first as a version sorts.
void append_edition_links(Utf8Converter& utf8, const Catalog& catalog, std::string& out) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < catalog.manuals.size(); ++i)
    if (!title_stem(catalog.manuals[i].title).empty()) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const std::string sa = title_stem(catalog.manuals[a].title), sb = title_stem(catalog.manuals[b].title);
    return sa != sb ? sa < sb : catalog.manuals[a].title < catalog.manuals[b].title;
  });
  std::string links;
  for (size_t k = 1; k < order.size(); ++k) {
    const CatalogManual& a = catalog.manuals[order[k - 1]];
    const CatalogManual& b = catalog.manuals[order[k]];
    if (title_stem(a.title) != title_stem(b.title)) continue;
    const std::string an = utf8(a.name), bn = utf8(b.name);
    links += "<li><a href=\"";
    append_html("/compare?old=" + url_encode(an) + "&new=" + url_encode(bn), links);
    links += "\">";
    append_html(an + " \xE2\x86\x92 " + bn, links);
    links += "</a></li>\n";
  }
  if (!links.empty()) out += "<section id=\"editions\"><h2>Editions compared</h2><ul>\n" + links + "</ul></section>\n";
}

HttpResponse home_page(const Catalog& catalog) {
  Utf8Converter utf8;
  std::string out;
  page_start(out, "varek", "", false);
  out += "<section id=\"manuals\">\n";
  if (catalog.manuals.empty()) {
    out += "<p id=\"no-manuals\">";
    append_html(host_text(trim_line_end(no_index_file_text(catalog.dirs))), out);
    out += "</p>\n";
  }
  out += "<table>\n<thead><tr><th>Manual</th><th>Title</th><th>Entries</th><th>Notes</th></tr></thead>\n<tbody>\n";
  for (const CatalogManual& manual : catalog.manuals) {
    out += "<tr class=\"manual\"><td class=\"name\">";
    append_html(host_text(manual.name), out);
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
  out += "</tbody></table>\n</section>\n";
  append_edition_links(utf8, catalog, out);
  out += "<ol id=\"results\"></ol>\n";
  page_end(out);
  return html_response(200, std::move(out));
}

// A search as the request asks for it.
struct SearchRequest {
  std::string query;       // q, as typed (UTF-8)
  bool text_mode = false;  // in=text
  std::string manual;      // m
  size_t page = 1;
};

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
HitPage run_search(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  HitPage page;
  if (search.query.empty()) return page;
  const auto keyword = to_sjis(search.query);
  if (!keyword) return page;
  const KeywordArgument argument = split_keyword_argument(context.settings, *keyword);
  const std::vector<uint32_t> manuals = manuals_named(context, catalog, argument.mdf_pattern, search.manual);
  if (manuals.empty() && !search.manual.empty()) return page;
  if (argument.keyword.empty()) return page;
  return search.text_mode ? search_text(catalog, manuals, argument.keyword, search.page, context.stopping)
                          : search_names(catalog, manuals, argument.keyword, search.page);
}

std::string search_link(std::string_view base, const SearchRequest& search, size_t page) {
  std::string link(base);
  link += "?q=" + url_encode(search.query) + "&in=" + (search.text_mode ? "text" : "names");
  if (!search.manual.empty()) link += "&m=" + url_encode(search.manual);
  link += "&page=" + std::to_string(page);
  return link;
}

HttpResponse search_page(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  Utf8Converter utf8;
  const HitPage found = run_search(context, catalog, search);
  std::string out;
  page_start(out, search.query.empty() ? std::string("varek") : search.query + " - varek", search.query, search.text_mode);
  out += "<p id=\"summary\">";
  const size_t first = (search.page - 1) * kResultsPerPage + 1;
  if (search.query.empty()) {
    out += "Type a name to search for.";
  } else if (found.hits.empty()) {
    out += "No results for '";
    append_html(search.query, out);
    out += "'.";
  } else if (!search.text_mode) {
    out += std::to_string(found.total) + (found.total == 1 ? " result" : " results");
    if (found.total > found.hits.size())
      out += ", " + std::to_string(first) + "\xE2\x80\x93" + std::to_string(first + found.hits.size() - 1) + " shown";
  } else {
    out += "Results " + std::to_string(first) + "\xE2\x80\x93" + std::to_string(first + found.hits.size() - 1);
    if (found.more) out += " (more follow)";
  }
  out += "</p>\n";
  for (const Problem& problem : found.problems) {
    out += "<p class=\"problem\">";
    append_html(host_text(trim_line_end(problem.text)), out);
    out += "</p>\n";
  }
  out += "<ol id=\"results\">\n";
  for (const EntryRef& hit : found.hits) {
    out += "<li class=\"result\"><a class=\"entry\" href=\"";
    append_html(entry_url(utf8, catalog, hit), out);
    out += "\">";
    append_html(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += "</a> <span class=\"manual\">";
    append_html(host_text(catalog.manuals[hit.manual].name), out);
    out += "</span> <span class=\"desc\">";
    append_html(description_text(utf8, entry_description(catalog, hit)), out);
    out += "</span></li>\n";
  }
  out += "</ol>\n";
  if (found.more) {
    out += "<a id=\"next\" href=\"";
    append_html(search_link("/search", search, search.page + 1), out);
    out += "\">Next</a>\n";
  }
  page_end(out);
  return html_response(200, std::move(out));
}

HttpResponse search_json(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  Utf8Converter utf8;
  const HitPage found = run_search(context, catalog, search);
  std::string out = "{\"query\":";
  append_json(search.query, out);
  out += ",\"in\":";
  out += search.text_mode ? "\"text\"" : "\"names\"";
  out += ",\"results\":[";
  for (size_t i = 0; i < found.hits.size(); ++i) {
    const EntryRef hit = found.hits[i];
    if (i > 0) out += ",";
    out += "{\"manual\":";
    append_json(host_text(catalog.manuals[hit.manual].name), out);
    out += ",\"names\":";
    append_json(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += ",\"description\":";
    append_json(description_text(utf8, entry_description(catalog, hit)), out);
    out += ",\"url\":";
    append_json(entry_url(utf8, catalog, hit), out);
    out += "}";
  }
  out += "],\"next\":";
  if (found.more)
    append_json(search_link("/api/search", search, search.page + 1), out);
  else
    out += "null";
  if (!search.text_mode) out += ",\"total\":" + std::to_string(found.total);
  out += "}\n";
  return json_response(200, std::move(out));
}

// The entries of |name| in |manuals| as a page; 404 with the closest names when there is none.
HttpResponse entry_page(WebContext& context, const Catalog& catalog, const std::vector<uint32_t>& manuals,
                        const std::string& name_utf8, std::string_view link_manual) {
  Utf8Converter utf8;
  const auto name = to_sjis(name_utf8);
  const std::vector<EntryRef> hits = name ? find_entries(catalog, manuals, *name) : std::vector<EntryRef>{};
  std::string out;
  if (hits.empty()) {
    page_start(out, shown_text(name_utf8) + " - varek", name_utf8, false);
    out += "<p id=\"not-found\">No entry for '";
    append_html(shown_text(name_utf8), out);
    out += "'.</p>\n<ul id=\"closest\">\n";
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
    return html_response(404, std::move(out));
  }
  page_start(out, shown_text(name_utf8) + " - varek", "", false);
  const std::vector<uint32_t> every_manual = all_manuals(catalog);
  std::string text;
  for (const EntryRef& hit : hits) {
    const CatalogManual& manual = catalog.manuals[hit.manual];
    out += "<article class=\"entry\">\n<h1 class=\"names\">";
    append_html(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += "</h1>\n<p class=\"desc\">";
    append_html(description_text(utf8, entry_description(catalog, hit)), out);
    out += "</p>\n<p class=\"manual\">";
    append_html(host_text(manual.name), out);
    out += "</p>\n";
    if (const std::optional<Problem> problem = read_entry_text(catalog, hit, text)) {
      out += "<p class=\"problem\">";
      append_html(host_text(trim_line_end(problem->text)), out);
      out += "</p>\n</article>\n";
      continue;
    }
    const std::vector<uint32_t> own{hit.manual};
    const std::string manual_utf8 = host_name_utf8(manual.name);
    LinkFor link_for = [&](std::string_view cited) -> std::optional<std::string> {
      const std::string cited_utf8 = utf8(cited);
      if (has_name(catalog, own, cited)) return entry_href(manual_utf8, cited_utf8);
      if (has_name(catalog, every_manual, cited)) return entry_href("", cited_utf8);
      return std::nullopt;
    };
    out += "<pre class=\"text\">";
    append_entry_html(text, link_for, out);
    out += "</pre>\n";
    // The entries whose see-also sections cite one of this entry's names.
    const std::vector<EntryRef> citing = referring_entries(catalog, hit, context.stopping);
    if (!citing.empty()) {
      out += "<section class=\"referenced-by\"><h2>Referenced by</h2><ul>\n";
      for (const EntryRef& c : citing) {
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
      out += "</ul></section>\n";
    }
    out += "</article>\n";
  }
  page_end(out);
  return html_response(200, std::move(out));
}

// The most changed entries a comparison page shows; the page says how many more there are.
constexpr size_t kMaxComparedChanges = 500;

// A link to |ref| of |catalog| named by its names.
void entry_link(Utf8Converter& utf8, const Catalog& catalog, EntryRef ref, std::string& out) {
  out += "<a href=\"";
  append_html(entry_url(utf8, catalog, ref), out);
  out += "\">";
  append_html(names_text(utf8, entry_names_field(catalog, ref)), out);
  out += "</a>";
}

// /compare?old=MANUAL&new=MANUAL: what changed from one manual of the catalog to the other, as
// varek --compare reports it, every name linked to its entry in its edition.
HttpResponse compare_page(WebContext& context, const Catalog& catalog,
                          const std::vector<std::pair<std::string, std::string>>& params) {
  const std::string* old_name = param(params, "old");
  const std::string* new_name = param(params, "new");
  if (!old_name || !new_name || old_name->empty() || new_name->empty())
    return plain_page(400, "Bad request", "A comparison needs old=MANUAL and new=MANUAL.");
  uint32_t sides[2];
  const std::string* names[2] = {old_name, new_name};
  for (int i = 0; i < 2; ++i) {
    const auto sjis = to_sjis(*names[i]);
    const std::vector<uint32_t> found = sjis ? select_manuals(catalog, "*.MDF", apply_alias(context.settings, *sjis))
                                             : std::vector<uint32_t>{};
    if (found.empty()) return plain_page(404, "Not found", "No manual '" + *names[i] + "'.");
    sides[i] = found[0];
  }
  const CatalogManual& om = catalog.manuals[sides[0]];
  const CatalogManual& nm = catalog.manuals[sides[1]];
  Utf8Converter utf8;
  const std::string title = utf8(om.name) + " \xE2\x86\x92 " + utf8(nm.name);
  std::string out;
  page_start(out, title + " - varek", "", false);
  out += "<article id=\"compare\">\n<h1>";
  append_html(title, out);
  out += "</h1>\n";
  for (const CatalogManual* m : {&om, &nm})
    if (m->problem) {
      out += "<p class=\"problem\">";
      append_html(utf8(trim_line_end(m->problem->text)), out);
      out += "</p>\n</article>\n";
      page_end(out);
      return html_response(200, std::move(out));
    }
  const IndexComparison index = compare_indexes(om, nm, {});
  auto list = [&](std::string_view heading, const std::vector<uint32_t>& entries, uint32_t manual) {
    if (entries.empty()) return;
    out += "<section class=\"";
    out += heading == "Added" ? "added" : "removed";
    out += "\"><h2>" + std::string(heading) + "</h2><ul>\n";
    for (uint32_t e : entries) {
      out += "<li>";
      entry_link(utf8, catalog, {manual, e}, out);
      out += " <span class=\"desc\">";
      append_html(description_text(utf8, entry_description(catalog, {manual, e})), out);
      out += "</span></li>\n";
    }
    out += "</ul></section>\n";
  };
  list("Added", index.added, sides[1]);
  list("Removed", index.removed, sides[0]);
  if (!index.renamed.empty()) {
    out += "<section class=\"renamed\"><h2>Renamed</h2><ul>\n";
    for (const EntryPair& p : index.renamed) {
      out += "<li>";
      entry_link(utf8, catalog, {sides[0], p.old_entry}, out);
      out += " \xE2\x86\x92 ";
      entry_link(utf8, catalog, {sides[1], p.new_entry}, out);
      out += "</li>\n";
    }
    out += "</ul></section>\n";
  }
  size_t shown = 0, more = 0;
  std::string changed;
  const std::optional<Problem> problem = compare_texts(om, nm, index.paired, [&](const EntryChange& change) {
    if (context.stopping) return false;
    if (shown == kMaxComparedChanges) {
      ++more;
      return true;
    }
    ++shown;
    changed += "<li class=\"changed-entry\"><h3>";
    append_html(names_text(utf8, entry_names_field(catalog, {sides[1], change.pair.new_entry})), changed);
    changed += "</h3> <a class=\"old\" href=\"";
    append_html(entry_url(utf8, catalog, {sides[0], change.pair.old_entry}), changed);
    changed += "\">";
    append_html(utf8(om.name), changed);
    changed += "</a> <a class=\"new\" href=\"";
    append_html(entry_url(utf8, catalog, {sides[1], change.pair.new_entry}), changed);
    changed += "\">";
    append_html(utf8(nm.name), changed);
    changed += "</a>\n";
    for (const DiffHunk& hunk : change.hunks) append_hunk_html(hunk, changed);
    changed += "</li>\n";
    return true;
  });
  if (!changed.empty()) {
    out += "<section class=\"changed\"><h2>Changed</h2><ol>\n" + changed + "</ol>\n";
    if (more > 0) out += "<p class=\"more\">" + std::to_string(more) + " more changed entries.</p>\n";
    out += "</section>\n";
  }
  if (problem) {
    out += "<p class=\"problem\">";
    append_html(utf8(trim_line_end(problem->text)), out);
    out += "</p>\n";
  } else if (index.added.empty() && index.removed.empty() && index.renamed.empty() && changed.empty()) {
    out += "<p id=\"same\">No difference.</p>\n";
  }
  out += "</article>\n";
  page_end(out);
  return html_response(200, std::move(out));
}

HttpResponse asset(std::string_view body, std::string_view type) {
  HttpResponse response = typed_response(200, std::string(body), type);
  response.headers.emplace_back("Cache-Control", "no-cache");
  return response;
}

// The path's segments after the leading '/', decoded. Sets |status| to 400 for bad
// percent-encoding or bytes that are no UTF-8, to 404 for a segment that would reach into
// another path ("..", ".", a '/' or NUL of its own).
std::vector<std::string> path_segments(std::string_view path, int& status) {
  std::vector<std::string> segments;
  status = 0;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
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

HttpResponse route(WebContext& context, const HttpRequest& request) {
  const std::string_view target = request.target;
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
  const bool api = path == "/api/search";
  if (query.size() > kMaxQueryBytes || path.size() > kMaxPathBytes)
    return api ? json_error(414, "the query is too long") : plain_page(414, "URI too long", "The address is too long.");
  if (!is_url_text(target) || path.empty() || path[0] != '/')
    return api ? json_error(400, "bad bytes in the address")
               : plain_page(400, "Bad request", "The address holds bytes that no address may hold.");
  int status = 0;
  const std::vector<std::string> segments = path_segments(path, status);
  if (status == 400) return api ? json_error(400, "bad bytes in the address") : plain_page(400, "Bad request", "The address is not well-formed.");
  if (status == 404) return plain_page(404, "Not found", "No such page.");
  const auto params = parse_query(query);
  if (!params) return api ? json_error(400, "bad bytes in the query") : plain_page(400, "Bad request", "The query is not well-formed.");

  if (path == "/static/app.js") return asset(kAppScript, "text/javascript; charset=utf-8");
  if (path == "/static/style.css") return asset(kStyleSheet, "text/css; charset=utf-8");

  if (path == "/") return home_page(*current_catalog(context));
  if (path == "/compare") return compare_page(context, *current_catalog(context), *params);
  if (path == "/search" || api) {
    SearchRequest search;
    const std::string error = read_search(*params, search);
    if (!error.empty()) return api ? json_error(400, error) : plain_page(400, "Bad request", error);
    const auto catalog = current_catalog(context);
    return api ? search_json(context, *catalog, search) : search_page(context, *catalog, search);
  }
  // The entry's name is the last segment, or the query's name where no segment can carry it
  // (entry_href).
  const std::string* query_name = segments.empty() || !segments.back().empty() ? nullptr : param(*params, "name");
  const std::string name = query_name ? *query_name : segments.empty() ? std::string() : segments.back();
  if (segments.size() == 3 && segments[0] == "m" && !segments[1].empty() && !name.empty()) {
    const auto catalog = current_catalog(context);
    const std::vector<uint32_t> manuals = manuals_named(context, *catalog, "*.MDF", segments[1]);
    if (manuals.empty()) return plain_page(404, "Not found", "No manual '" + segments[1] + "'.");
    return entry_page(context, *catalog, manuals, name, segments[1]);
  }
  if (segments.size() == 2 && segments[0] == "n" && !name.empty()) {
    const auto catalog = current_catalog(context);
    return entry_page(context, *catalog, all_manuals(*catalog), name, "");
  }
  return plain_page(404, "Not found", "No such page.");
}

// The reason phrase of the statuses this server answers with.
void add_security_headers(HttpResponse& response) {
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
  const auto hosts = std::count_if(request.headers.begin(), request.headers.end(),
                                   [](const auto& field) { return equal_ignoring_ascii_case(field.first, "Host"); });
  if (header_bytes > kMaxHeaderBytes) {
    response = plain_page(431, "Request header fields too large", "The request's header fields are too large.");
  } else if (hosts > 1 || (host && !is_well_formed_host(*host))) {
    // Two Host fields could name two servers, one for each reader of the request.
    response = plain_page(400, "Bad request", "The request's Host header is not well-formed.");
  } else if (!host || !is_allowed_host(*host, context.listen_host, context.listen_port)) {
    response = plain_page(403, "Forbidden", "This server answers requests for localhost only.");
  } else if (request.method != "GET" && request.method != "HEAD") {
    response = plain_page(405, "Method not allowed", "Only GET and HEAD are answered.");
    response.headers.emplace_back("Allow", "GET, HEAD");
  } else if (request.has_body) {
    response = plain_page(413, "Content too large", "A request may not carry a body.");
  } else {
    response = route(context, request);
  }
  add_security_headers(response);
  return response;
}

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
  return utf8(names_field.substr(from, to - from));
}

std::string description_text(Utf8Converter& utf8, std::string_view description) { return utf8(trim_line_end(description)); }

std::string entry_url(Utf8Converter& utf8, const Catalog& catalog, EntryRef ref) {
  return "/m/" + url_encode(utf8(catalog.manuals[ref.manual].name)) + "/" +
         url_encode(utf8(entry_first_name(catalog, ref)));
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

HttpResponse home_page(const Catalog& catalog) {
  Utf8Converter utf8;
  std::string out;
  page_start(out, "varek", "", false);
  out += "<section id=\"manuals\">\n";
  if (catalog.manuals.empty()) {
    out += "<p id=\"no-manuals\">";
    append_html(utf8(trim_line_end(no_index_file_text(catalog.dirs))), out);
    out += "</p>\n";
  }
  out += "<table>\n<thead><tr><th>Manual</th><th>Title</th><th>Entries</th><th>Notes</th></tr></thead>\n<tbody>\n";
  for (const CatalogManual& manual : catalog.manuals) {
    out += "<tr class=\"manual\"><td class=\"name\">";
    append_html(utf8(manual.name), out);
    out += "</td><td class=\"title\">";
    append_html(utf8(manual.title), out);
    out += "</td><td class=\"entries\">" + std::to_string(manual.lines) + "</td><td class=\"notes\">";
    append_html(manual_notes(manual), out);
    if (manual.index_stale) {
      out += " (<code>mkmdf ";
      append_html(utf8(manual.manual_path), out);
      out += "</code>)";
    }
    out += "</td></tr>\n";
  }
  out += "</tbody></table>\n</section>\n<ol id=\"results\"></ol>\n";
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

// The results of a search, empty for an empty query or one that has no CP932 form.
HitPage run_search(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  HitPage page;
  if (search.query.empty()) return page;
  const auto keyword = to_sjis(search.query);
  if (!keyword) return page;
  const KeywordArgument argument = split_keyword_argument(context.settings, *keyword);
  std::string manual;
  if (!search.manual.empty()) {
    const auto sjis_manual = to_sjis(search.manual);
    if (!sjis_manual) return page;
    manual = apply_alias(context.settings, *sjis_manual);
  }
  const std::vector<uint32_t> manuals = select_manuals(catalog, argument.mdf_pattern, manual);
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
    append_html(utf8(trim_line_end(problem.text)), out);
    out += "</p>\n";
  }
  out += "<ol id=\"results\">\n";
  for (const EntryRef& hit : found.hits) {
    out += "<li class=\"result\"><a class=\"entry\" href=\"";
    append_html(entry_url(utf8, catalog, hit), out);
    out += "\">";
    append_html(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += "</a> <span class=\"manual\">";
    append_html(utf8(catalog.manuals[hit.manual].name), out);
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
    append_json(utf8(catalog.manuals[hit.manual].name), out);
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
    page_start(out, name_utf8 + " - varek", name_utf8, false);
    out += "<p id=\"not-found\">No entry for '";
    append_html(name_utf8, out);
    out += "'.</p>\n<ul id=\"closest\">\n";
    if (name)
      for (const std::string& close : closest_names(catalog, manuals, *name)) {
        out += "<li><a href=\"";
        const std::string close_utf8 = utf8(close);
        const std::string href = link_manual.empty() ? "/n/" + url_encode(close_utf8)
                                                     : "/m/" + url_encode(link_manual) + "/" + url_encode(close_utf8);
        append_html(href, out);
        out += "\">";
        append_html(close_utf8, out);
        out += "</a></li>\n";
      }
    out += "</ul>\n";
    page_end(out);
    return html_response(404, std::move(out));
  }
  page_start(out, name_utf8 + " - varek", "", false);
  const std::vector<uint32_t> every_manual = all_manuals(catalog);
  std::string text;
  for (const EntryRef& hit : hits) {
    const CatalogManual& manual = catalog.manuals[hit.manual];
    out += "<article class=\"entry\">\n<h1 class=\"names\">";
    append_html(names_text(utf8, entry_names_field(catalog, hit)), out);
    out += "</h1>\n<p class=\"desc\">";
    append_html(description_text(utf8, entry_description(catalog, hit)), out);
    out += "</p>\n<p class=\"manual\">";
    append_html(utf8(manual.name), out);
    out += "</p>\n";
    if (const std::optional<Problem> problem = read_entry_text(catalog, hit, text)) {
      out += "<p class=\"problem\">";
      append_html(utf8(trim_line_end(problem->text)), out);
      out += "</p>\n</article>\n";
      continue;
    }
    const std::vector<uint32_t> own{hit.manual};
    const std::string manual_utf8 = utf8(manual.name);
    LinkFor link_for = [&](std::string_view cited) -> std::optional<std::string> {
      const std::string cited_utf8 = utf8(cited);
      if (has_name(catalog, own, cited)) return "/m/" + url_encode(manual_utf8) + "/" + url_encode(cited_utf8);
      if (has_name(catalog, every_manual, cited)) return "/n/" + url_encode(cited_utf8);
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
          append_html(utf8(catalog.manuals[c.manual].name), out);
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
  if (path == "/search" || api) {
    SearchRequest search;
    const std::string error = read_search(*params, search);
    if (!error.empty()) return api ? json_error(400, error) : plain_page(400, "Bad request", error);
    const auto catalog = current_catalog(context);
    return api ? search_json(context, *catalog, search) : search_page(context, *catalog, search);
  }
  if (segments.size() == 3 && segments[0] == "m" && !segments[1].empty() && !segments[2].empty()) {
    const auto catalog = current_catalog(context);
    const auto manual = to_sjis(segments[1]);
    const std::vector<uint32_t> manuals =
        manual ? select_manuals(*catalog, "*.MDF", apply_alias(context.settings, *manual)) : std::vector<uint32_t>{};
    if (manuals.empty()) return plain_page(404, "Not found", "No manual '" + segments[1] + "'.");
    return entry_page(context, *catalog, manuals, segments[2], segments[1]);
  }
  if (segments.size() == 2 && segments[0] == "n" && !segments[1].empty()) {
    const auto catalog = current_catalog(context);
    return entry_page(context, *catalog, all_manuals(*catalog), segments[1], "");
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

}  // namespace

bool is_allowed_host(std::string_view host, std::string_view listen_host) {
  // The port, if any, is not looked at: the host part is what a rebinding attack changes.
  std::string_view name = host;
  if (!name.empty() && name.front() == '[') {
    const size_t close = name.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = name.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    name = name.substr(0, close + 1);
  } else if (const size_t colon = name.find(':'); colon != std::string_view::npos) {
    name = name.substr(0, colon);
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
  if (header_bytes > kMaxHeaderBytes) {
    response = plain_page(431, "Request header fields too large", "The request's header fields are too large.");
  } else if (!host || !is_allowed_host(*host, context.listen_host)) {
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

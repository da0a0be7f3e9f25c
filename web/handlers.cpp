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
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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

// The first name of an entry's names field, in its bytes.
std::string_view first_name(std::string_view names_field) {
  const size_t from = skip_blanks(names_field, 0);
  size_t to = from;
  while (to < names_field.size() && names_field[to] != ' ' && names_field[to] != '\t' && names_field[to] != ',')
    to += sjis_char_length(names_field, to);
  return names_field.substr(from, to - from);
}

std::string entry_url(Utf8Converter& utf8, const Manual& manual, size_t entry) {
  return entry_href(host_name_utf8(manual.name), utf8(first_name(manual.names_of(entry))));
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
    out += "<p id=\"no-manuals\">No index file found in ";
    for (size_t i = 0; i < catalog.dirs.size(); ++i) {
      if (i > 0) out += ", ";
      out += "'";
      append_html(host_text(catalog.dirs[i].empty() ? std::string(".") : catalog.dirs[i]), out);
      out += "'";
    }
    out += ".</p>\n";
  }
  out += "<table>\n<thead><tr><th>Manual</th><th>Title</th><th>Entries</th><th>Notes</th></tr></thead>\n<tbody>\n";
  for (const Manual& manual : catalog.manuals) {
    out += "<tr class=\"manual\"><td class=\"name\">";
    append_html(host_text(manual.name), out);
    out += "</td><td class=\"title\">";
    append_html(host_text(manual.title), out);
    out += "</td><td class=\"entries\">" + std::to_string(manual.lines) + "</td><td class=\"notes\">";
    append_html(manual.notes, out);
    if (manual.notes.find("run mkmdf") != std::string::npos) {
      out += " (<code>mkmdf ";
      append_html(host_text(manual.manual_path), out);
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

// The manuals of |mdf_pattern| named |manual| (UTF-8; empty: every one). A manual's name is its
// file name, the host's bytes: UTF-8 as the URL gives it, or its CP932 form for a name written on
// the manuals' own platform (host_name_utf8 shows such a name converted).
std::vector<uint32_t> manuals_named(WebContext& context, const Catalog& catalog, std::string_view mdf_pattern,
                                    const std::string& manual) {
  if (manual.empty()) return select_manuals(catalog, mdf_pattern, "");
  std::vector<uint32_t> found = select_manuals(catalog, mdf_pattern, core_apply_alias(context.settings, manual));
  if (const auto sjis = to_sjis(manual); found.empty() && sjis && *sjis != manual)
    found = select_manuals(catalog, mdf_pattern, core_apply_alias(context.settings, *sjis));
  return found;
}

// The results of a search, empty for an empty query or one that has no CP932 form.
HitPage run_search(WebContext& context, const Catalog& catalog, const SearchRequest& search) {
  HitPage page;
  if (search.query.empty()) return page;
  const auto keyword = to_sjis(search.query);
  if (!keyword) return page;
  const CoreArgument argument = core_split_argument(context.settings, *keyword);
  const std::vector<uint32_t> manuals = manuals_named(context, catalog, argument.mdf_pattern, search.manual);
  if (manuals.empty() && !search.manual.empty()) return page;
  if (argument.keyword.empty()) return page;
  return search.text_mode ? search_text(context.settings, catalog, manuals, argument.mdf_pattern, argument.keyword,
                                        search.page, context.stopping)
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
  for (const std::string& problem : found.problems) {
    out += "<p class=\"problem\">";
    append_html(host_text(trim_line_end(problem)), out);
    out += "</p>\n";
  }
  out += "<ol id=\"results\">\n";
  for (const Hit& hit : found.hits) {
    const Manual& manual = catalog.manuals[hit.manual];
    out += "<li class=\"result\"><a class=\"entry\" href=\"";
    append_html(entry_url(utf8, manual, hit.entry), out);
    out += "\">";
    append_html(names_text(utf8, manual.names_of(hit.entry)), out);
    out += "</a> <span class=\"manual\">";
    append_html(host_text(manual.name), out);
    out += "</span> <span class=\"desc\">";
    append_html(description_text(utf8, manual.description_of(hit.entry)), out);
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
    const Manual& manual = catalog.manuals[found.hits[i].manual];
    const uint32_t entry = found.hits[i].entry;
    if (i > 0) out += ",";
    out += "{\"manual\":";
    append_json(host_text(manual.name), out);
    out += ",\"names\":";
    append_json(names_text(utf8, manual.names_of(entry)), out);
    out += ",\"description\":";
    append_json(description_text(utf8, manual.description_of(entry)), out);
    out += ",\"url\":";
    append_json(entry_url(utf8, manual, entry), out);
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
  const std::vector<Hit> hits = name ? find_entries(catalog, manuals, *name) : std::vector<Hit>{};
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
  std::vector<uint32_t> all_manuals(catalog.manuals.size());
  for (uint32_t m = 0; m < all_manuals.size(); ++m) all_manuals[m] = m;
  const References& references = catalog_references(catalog, context.stopping);
  std::string text;
  std::string problem;
  for (const Hit& hit : hits) {
    const Manual& manual = catalog.manuals[hit.manual];
    const CatalogEntry& e = manual.entries[hit.entry];
    out += "<article class=\"entry\">\n<h1 class=\"names\">";
    append_html(names_text(utf8, manual.names_of(hit.entry)), out);
    out += "</h1>\n<p class=\"desc\">";
    append_html(description_text(utf8, manual.description_of(hit.entry)), out);
    out += "</p>\n<p class=\"manual\">";
    append_html(host_text(manual.name), out);
    out += "</p>\n";
    if (!core_entry_text(manual.manual_path, manual.rules, e.offset, e.line_count, text, problem)) {
      out += "<p class=\"problem\">";
      append_html(host_text(trim_line_end(problem)), out);
      out += "</p>\n</article>\n";
      continue;
    }
    const std::vector<uint32_t> own{hit.manual};
    const std::string manual_utf8 = host_name_utf8(manual.name);
    LinkFor link_for = [&](std::string_view cited) -> std::optional<std::string> {
      const std::string cited_utf8 = utf8(cited);
      if (has_name(catalog, own, cited)) return entry_href(manual_utf8, cited_utf8);
      if (has_name(catalog, all_manuals, cited)) return entry_href("", cited_utf8);
      return std::nullopt;
    };
    out += "<pre class=\"text\">";
    append_entry_html(text, link_for, out);
    out += "</pre>\n";
    // The entries whose see-also sections cite one of this entry's names.
    std::vector<Hit> citing;
    const std::string_view names_field = manual.names_of(hit.entry);
    std::vector<uint64_t> hashes;
    each_name_of(names_field, [&](size_t at, size_t size) { hashes.push_back(name_hash(names_field.substr(at, size))); });
    for (const uint64_t hash : hashes) {
      auto first = std::lower_bound(references.refs.begin(), references.refs.end(), hash,
                                    [](const Reference& r, uint64_t h) { return r.name_hash < h; });
      for (auto it = first; it != references.refs.end() && it->name_hash == hash; ++it)
        if (!(it->manual == hit.manual && it->entry == hit.entry)) citing.push_back({it->manual, it->entry});
    }
    std::sort(citing.begin(), citing.end(),
              [](const Hit& a, const Hit& b) { return a.manual != b.manual ? a.manual < b.manual : a.entry < b.entry; });
    citing.erase(std::unique(citing.begin(), citing.end(),
                             [](const Hit& a, const Hit& b) { return a.manual == b.manual && a.entry == b.entry; }),
                 citing.end());
    if (!citing.empty()) {
      out += "<section class=\"referenced-by\"><h2>Referenced by</h2><ul>\n";
      for (const Hit& c : citing) {
        const Manual& citing_manual = catalog.manuals[c.manual];
        out += "<li><a href=\"";
        append_html(entry_url(utf8, citing_manual, c.entry), out);
        out += "\">";
        append_html(names_text(utf8, citing_manual.names_of(c.entry)), out);
        out += "</a>";
        if (c.manual != hit.manual) {
          out += " <span class=\"manual\">";
          append_html(host_text(citing_manual.name), out);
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
    std::vector<uint32_t> manuals(catalog->manuals.size());
    for (uint32_t m = 0; m < manuals.size(); ++m) manuals[m] = m;
    return entry_page(context, *catalog, manuals, name, "");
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

std::shared_ptr<const Catalog> current_catalog(WebContext& context) {
  const auto stamps = catalog_stamps(context.settings);
  std::lock_guard<std::mutex> hold(context.lock);
  if (!context.catalog || context.catalog->stamps != stamps || manuals_changed(*context.catalog)) {
    // The old snapshot goes with its last request; the new one reads its references at once,
    // so that the first entry page need not wait for them.
    std::shared_ptr<Catalog> fresh = load_catalog(context.settings);
    read_references_in_background(*fresh, context.stopping);
    context.catalog = std::move(fresh);
  }
  return context.catalog;
}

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

// The server's answers: a request as plain data in, a response as plain data out, with the
// checks that keep a local server safe (the Host header, methods, sizes, URL bytes) applied
// before any route and the same security headers on every response. No socket here.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/lookup.h"

/// The most bytes of a request's query string; a longer one gets 414.
inline constexpr size_t kMaxQueryBytes = 256;
/// The most bytes of a request's path; a longer one gets 414.
inline constexpr size_t kMaxPathBytes = 1024;
/// The most bytes of a request's header fields; more get 431.
inline constexpr size_t kMaxHeaderBytes = 32 * 1024;
/// The highest page number of a search.
inline constexpr size_t kMaxPage = 100000;
/// The most entries of one page of a manual's browse page.
inline constexpr size_t kBrowsePerPage = 1000;
/// The most lines of an entry that a text result shows; it counts the rest.
inline constexpr size_t kSnippetLines = 3;
/// The most entries an entry page lists as referring to an entry; a link shows them all.
inline constexpr size_t kMaxReferrers = 50;

/// The Content-Security-Policy of every response.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

/// One HTTP request as the server received it.
struct HttpRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string target;  // the request target as sent: the path and the query, not decoded
  std::vector<std::pair<std::string, std::string>> headers;  // name and value, in their order
  bool has_body = false;  // a Content-Length above 0 or a Transfer-Encoding was sent
};

/// One HTTP response.
struct HttpResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type and the rest
};

/// What the server's threads share: the settings, read-only, and the current catalog of the
/// manuals, replaced whole behind the holder's lock.
struct WebContext {
  CatalogHolder catalogs;                 // where to look, and the current catalog
  LookupSettings& settings = catalogs.settings;
  std::string listen_host;                // the address given to --listen, also allowed as Host
  int listen_port = 0;                    // the port listened on, the one port a Host may name
  std::atomic<bool> stopping{false};      // set on SIGINT/SIGTERM: long searches end early
  WebContext() { catalogs.stop = &stopping; }
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;
};

/// The current catalog of the manuals: a new one, read whole, when an index file was added,
/// removed or replaced, or a manual text changed, since the last one was read.
std::shared_ptr<const Catalog> current_catalog(WebContext& context);

/// The response to |request|.
HttpResponse handle_request(WebContext& context, const HttpRequest& request);

/// Whether |host| (a Host header's value) is a host name or bracketed address followed by nothing
/// or ':' and digits, without a byte that no host name holds (a NUL, a blank, '@', '/').
bool is_well_formed_host(std::string_view host);

/// Whether |host| (a Host header's value) names the loopback (localhost, 127.0.0.1, [::1]) or
/// |listen_host|, with no port or |listen_port|.
bool is_allowed_host(std::string_view host, std::string_view listen_host, int listen_port);

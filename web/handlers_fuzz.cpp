// Fuzzes the handlers with arbitrary requests against the sample manual of the tests: every
// answer has a status of the server's set and the security headers, and an HTML or JSON one is
// well-formed UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/fuzz_util.h"
#include "lookup/fixture_test.h"
#include "web/handlers.h"
#include "web/render.h"

namespace {

// The scratch manual T, written once for the whole run.
WebContext& context() {
  static WebContext* shared = [] {
    auto* c = new WebContext;
    const std::string dir = fuzz_scratch_path("");
    write_fixture(dir, "T", {{"strcpy strncpy", "文字列をコピーする", "【名前】\n  strcpy\n【参照】\n  strcat, memcpy(3)\n"},
                             {"strcat", "<b>連結</b>", "\x1b[1mstrcat\x1b[0m\x07\n【関連項目】\n  strcpy\n"}});
    c->settings.manual_dir = dir;
    c->settings.manual_dir_only = true;
    return c;
  }();
  return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  HttpRequest request;
  request.method = in.ConsumeBool() ? "GET" : in.ConsumeRandomLengthString(8);
  const bool good_host = in.ConsumeBool();
  request.headers.emplace_back("Host", good_host ? "localhost" : in.ConsumeRandomLengthString(32));
  request.target = in.ConsumeRemainingBytesAsString();
  const HttpResponse r = handle_request(context(), request);
  const int allowed[] = {200, 400, 403, 404, 405, 413, 414, 431};
  bool known = false;
  for (int s : allowed) known = known || s == r.status;
  fuzz_check(known, "a status outside the server's set");
  bool policy = false;
  bool text = false;
  for (const auto& [key, value] : r.headers) {
    policy = policy || (key == "Content-Security-Policy" && value == kContentSecurityPolicy);
    text = text || (key == "Content-Type" && value.find("charset=utf-8") != std::string::npos);
  }
  fuzz_check(policy, "an answer without the policy");
  if (text) fuzz_check(is_utf8(r.body), "an answer that is no UTF-8");
  return 0;
}

#include "daemon/request_guard.h"

#include <exception>
#include <string>
#include <string_view>

#include "config/vx_net.h"
#include "platform/http/http_server_records.h"
#include "platform/rtl/last_error.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/url_percent.h"

namespace {

constexpr std::string_view kEffectCommands[] = {"/VXREFRESH",  "/VXTRIGGER",     "/VXSHUTDOWN",
                                                "/VXGETJOBID", "/VXFINISHJOBID", "/VXREGISTER"};
constexpr std::string_view kSecretNames[] = {"AUTHCODE", "INSTANCETOKEN", "PASSWORD"};
// The most of a parameter text (or of a path) the log line shows: the
// line is written before the source test, for refused requests too, and
// costs several copies of what it shows (a decoded list many times its
// text), so a longer text is cut there and not decoded.
constexpr size_t kMostShownBytes = 4 * 1024;

// The length of `text` cut to at most kMostShownBytes, not inside a UTF-8
// sequence.
size_t shown_length(std::string_view text) {
  if (text.size() <= kMostShownBytes) return text.size();
  size_t cut = kMostShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// What follows a cut text: "... (" + the whole text's size + " bytes)".
std::string cut_mark(size_t size) { return "... (" + std::to_string(size) + " bytes)"; }

// The value of the first header line of that name (any case), trimmed;
// empty when there is none.
std::string header_value(const vx::HttpServerRequest& request, std::string_view name) {
  const std::string wanted = vx::ascii_lower_copy(name);
  for (const std::string& line : request.raw_headers) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (vx::ascii_lower_copy(vx::trim_copy(line.substr(0, colon))) != wanted) continue;
    return vx::trim_copy(line.substr(colon + 1));
  }
  return {};
}

bool has_header(const vx::HttpServerRequest& request, std::string_view name) {
  const std::string wanted = vx::ascii_lower_copy(name);
  for (const std::string& line : request.raw_headers) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && vx::ascii_lower_copy(vx::trim_copy(line.substr(0, colon))) == wanted) return true;
  }
  return false;
}

bool is_secret(const std::string& upper_name) {
  for (std::string_view secret : kSecretNames)
    if (upper_name == secret) return true;
  return false;
}

// A parameter name as the URL parameters are looked up: "+" as a blank,
// percent-decoded, trimmed, upper case.
std::string lookup_name(std::string raw) {
  for (char& c : raw)
    if (c == '+') c = ' ';
  return vx::ascii_upper_copy(vx::trim_copy(vx::url_decode_all(std::move(raw))));
}

// The received text with the values of the secret parameters replaced;
// `declared` tells whether a parameter "encoding" is there.
std::string mask_received(std::string_view text, bool& declared) {
  declared = false;
  std::string masked;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece(text.substr(start, end - start));
    const size_t eq = piece.find('=');
    const std::string name = lookup_name(piece.substr(0, eq));
    if (name == "ENCODING") declared = true;
    if (start > 0) masked += '&';
    masked += eq != std::string::npos && is_secret(name) ? piece.substr(0, eq) + "=***" : piece;
    start = end + 1;
  }
  return masked;
}

}  // namespace

bool HasRequestEffect(const vx::HttpServerRequest& Request) {
  if (Request.method != "GET" && Request.method != "HEAD" && Request.method != "POST") return true;
  const std::string command = vx::ascii_upper_copy(Request.document);
  for (std::string_view effect : kEffectCommands)
    if (command == effect) return true;
  return false;
}

bool IsCrossSiteBrowserRequest(const vx::HttpServerRequest& Request, const std::string& Scheme) {
  const std::string site = vx::ascii_lower_copy(header_value(Request, "Sec-Fetch-Site"));
  if (site == "cross-site" || site == "same-site") return true;
  if (!has_header(Request, "Origin")) return false;
  const std::string origin = vx::ascii_lower_copy(header_value(Request, "Origin"));
  return origin != vx::ascii_lower_copy(Scheme + "://" + Request.host);
}

bool IsRefusedBrowserRequest(const vx::HttpServerRequest& Request, const std::string& Scheme) {
  return HasRequestEffect(Request) && IsCrossSiteBrowserRequest(Request, Scheme);
}

std::string ShownLogText(std::string_view Text) {
  const size_t shown = shown_length(Text);
  if (shown == Text.size()) return std::string(Text);
  return std::string(Text.substr(0, shown)) + cut_mark(Text.size());
}

std::string MaskedParameterText(const std::string& ParameterText) {
  bool declared = false;
  if (ParameterText.size() > kMostShownBytes)
    return mask_received(std::string_view(ParameterText).substr(0, shown_length(ParameterText)), declared) +
           cut_mark(ParameterText.size());
  const std::string received = mask_received(ParameterText, declared);
  if (!declared) return received;
  try {
    TvxEncoding encoding = vxENC_None;
    const TvxUrlParams params = TvxNet::ParseUrlParams(ParameterText, encoding);
    std::string list;
    for (const TvxUrlParam& param : params) {
      const std::string name = vx::utf16_to_utf8(param.Param);
      if (!list.empty()) list += '&';
      list +=
          name + "=" + (is_secret(vx::ascii_upper_copy(name)) ? std::string("***") : vx::utf16_to_utf8(param.Value));
    }
    // Nothing decoded (a damaged text): shown as received. A decoded list
    // is cut as a received text is.
    if (params.empty()) return received;
    if (list.size() <= kMostShownBytes) return list;
    return list.substr(0, shown_length(list)) + cut_mark(list.size());
  } catch (const std::exception&) {
    vx::record_current_exception("decoding the parameters of a request for its log line");
    return received;
  }
}

// Two guards of the HTTP interface. The browser refusal: a page of another
// site in a local browser can reach the daemon on 127.0.0.1, where the
// trusted address alone authorises the commands, so a request that a
// browser sent from another site ("Sec-Fetch-Site" cross-site or
// same-site, or an "Origin" other than the daemon's own scheme and host)
// is refused when it would have an effect. The family's programs, libcurl
// and curl send neither header. And the parameter text of the request's
// debug line with its secrets ("authcode", "instancetoken", "password")
// replaced by "***".
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {
struct HttpServerRequest;
}

// The commands with an effect (/VXREFRESH, /VXTRIGGER, /VXSHUTDOWN,
// /VXGETJOBID, /VXFINISHJOBID, /VXREGISTER; the path compared in upper
// case) and every method other than GET, HEAD and POST.
bool HasRequestEffect(const vx::HttpServerRequest& Request);

// "Sec-Fetch-Site" is "cross-site" or "same-site", or "Origin" names
// another origin than Scheme + "://" + the request's Host (compared without
// regard to case; "Origin: null" is another origin).
bool IsCrossSiteBrowserRequest(const vx::HttpServerRequest& Request, const std::string& Scheme);

// Both of the above: the request is refused with 403.
bool IsRefusedBrowserRequest(const vx::HttpServerRequest& Request, const std::string& Scheme);

// The parameter text for the log. A text that declares "encoding=" is
// shown as its decoded parameter list ("NAME=value&..."); any other text as
// received. A text longer than 4 KiB is shown as received up to there
// (not inside a UTF-8 sequence), followed by "... (" + its size + " bytes)",
// and is not decoded; a decoded list longer than that is cut the same way.
// Either way the values of "authcode", "instancetoken" and "password" (any
// case) read "***". A text that does not decode (or decodes to nothing) is
// shown as received, masked the same way. Never raises.
std::string MaskedParameterText(const std::string& ParameterText);

// Text, such as a request's path, for the same log line: whole up to 4 KiB,
// else cut there as above.
std::string ShownLogText(std::string_view Text);

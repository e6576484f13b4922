// The parameters of a received HTTP request, parsed within the request's
// budget (platform/http/request_budget.h): their number against the
// server's cap and the memory their parse holds against the server's
// budget for request bodies, both read from the text before any record is
// made, for the received list and for a deciphered one alike. A request
// refused here has cost no more than its text. Used by the daemon's HTTP
// interface and the script debug listener in place of a plain
// TvxNet::ParseUrlParams. Stateless; safe on any thread (the budget is the
// request's own).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/http/request_budget.h"
#include "runtime/url_param_check.h"

namespace vx {
struct HttpServerRequest;
struct HttpServerResponse;
}

// TvxNet::ParseUrlParams with `check` called on each text before it is
// split (see vx::decode_url_params_checked).
TvxUrlParams ParseUrlParamsChecked(const std::string& UrlParamStr, TvxEncoding& Encoding,
                                   const vx::UrlParamTextCheck& Check);

// The request's parameters (its query: form body and request line) into
// Params, their memory held by Memory until it goes (declare it before
// Params). 0 when parsed; without parsing, 414 when the request line alone
// has more parameters than the cap, 413 when the request has (a
// deciphered list counts as the text it came in), 503 when the budget has
// no room for the parse. A request without a budget is parsed under the
// default cap. Decoding errors ("url expired") raise as in ParseUrlParams.
int32_t ParseRequestParams(const vx::HttpServerRequest& Request, TvxUrlParams& Params,
                           vx::RequestBudget::Hold& Memory, TvxEncoding& Encoding);

// The answer to parameters refused: Code (413, 414 or 503) with its status
// text and no content; the connection closes after it.
void SetParameterRefusal(vx::HttpServerResponse& Response, int32_t Code);

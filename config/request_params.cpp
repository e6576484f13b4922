#include "config/request_params.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "config/cipher_encoding_map.h"
#include "platform/http/http_server_records.h"
#include "runtime/vx_cipher.h"

namespace {

// Ends a parse that the request's budget refuses; `code` is the answer's
// status.
class ParameterRefusal : public std::exception {
 public:
  explicit ParameterRefusal(int32_t code) : code(code) {}
  const char* what() const noexcept override { return "request parameters refused"; }
  const int32_t code;
};

}  // namespace

TvxUrlParams ParseUrlParamsChecked(const std::string& UrlParamStr, TvxEncoding& Encoding,
                                   const vx::UrlParamTextCheck& Check) {
  TvxCipherEncoding kind = vxCIPHENC_None;
  TvxCipherUrlParams decoded = vx::decode_url_params_checked(UrlParamStr, kind, Check);
  Encoding = vx::CipherEncodingToEncoding(kind);
  TvxUrlParams params;
  params.reserve(decoded.size());
  for (TvxCipherUrlParam& d : decoded)
    params.push_back({std::move(d.Param), std::move(d.Value), std::move(d.RawValue),
                      vx::CipherEncodingToEncoding(d.Encoding)});
  return params;
}

int32_t ParseRequestParams(const vx::HttpServerRequest& Request, TvxUrlParams& Params,
                           vx::RequestBudget::Hold& Memory, TvxEncoding& Encoding) {
  vx::RequestBudget uncounted(vx::HttpServerSettings().max_parameters);
  vx::RequestBudget& budget = Request.budget != nullptr ? *Request.budget : uncounted;
  const std::string_view query = Request.query;
  const std::string_view line_query = query.substr(query.size() - std::min(Request.line_query_bytes, query.size()));
  const auto check = [&](std::string_view text, bool deciphered) {
    if (vx::url_param_count(text) > budget.max_parameters()) {
      // A list deciphered from the request line came in the request line.
      const bool line_alone = line_query.size() == query.size() ||
                              (!deciphered && vx::url_param_count(line_query) > budget.max_parameters());
      throw ParameterRefusal(line_alone ? 414 : 413);
    }
    if (!budget.take(vx::url_param_parse_bytes(text), Memory)) throw ParameterRefusal(503);
  };
  try {
    Params = ParseUrlParamsChecked(Request.query, Encoding, check);
  } catch (const ParameterRefusal& refusal) {
    Params = TvxUrlParams();
    Memory.release();
    return refusal.code;
  }
  return 0;
}

void SetParameterRefusal(vx::HttpServerResponse& Response, int32_t Code) {
  Response = vx::HttpServerResponse();
  Response.code = Code;
  Response.reason = Code == 414 ? "URI Too Long" : Code == 413 ? "Payload Too Large" : "Service Unavailable";
  Response.close_connection = true;
}

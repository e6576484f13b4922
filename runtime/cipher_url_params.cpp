// TvxCipher: the URL-parameter encodings.
#include <cmath>

#include "foundation/vx_base64.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/url_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring.h"
#include "runtime/url_percent.h"
#include "runtime/vx_cipher.h"

namespace {

bool is_enciphered(TvxCipherEncoding kind) {
  return kind == vxCIPHENC_Mega || kind == vxCIPHENC_Service || kind == vxCIPHENC_Internal;
}

// The value of the "encoding" parameter on the wire.
const char* wire_name(TvxCipherEncoding kind) {
  switch (kind) {
    case vxCIPHENC_Base64: return "base64";
    case vxCIPHENC_Strong: return "strong";
    case vxCIPHENC_Mega: return "mega";
    case vxCIPHENC_DCW: return "dcw";
    case vxCIPHENC_Service: return "service";
    case vxCIPHENC_Internal: return "internal";
    default: return "";
  }
}

TvxCipherEncoding kind_of(const std::u16string& upper_name) {
  if (upper_name == u"MEGA") return vxCIPHENC_Mega;
  if (upper_name == u"INTERNAL") return vxCIPHENC_Internal;
  if (upper_name == u"BASE64" || upper_name == u"B64") return vxCIPHENC_Base64;
  if (upper_name == u"STRONG") return vxCIPHENC_Strong;
  if (upper_name == u"SERVICE") return vxCIPHENC_Service;
  if (upper_name == u"DCW") return vxCIPHENC_DCW;
  return vxCIPHENC_None;
}

std::string pass_key(TvxCipherEncoding kind) {
  const std::string id = vx::key_ring()->fixed_identifier;
  if (kind == vxCIPHENC_Mega) return TvxCipher::GenPassKeyMega(id);
  if (kind == vxCIPHENC_Service) return TvxCipher::GenPassKeyService(id);
  return TvxCipher::GenPassKeyInternal(id);
}

int64_t max_age_seconds(TvxCipherEncoding kind) {
  std::shared_ptr<const vx::KeyRing> ring = vx::key_ring();
  if (kind == vxCIPHENC_Mega) return ring->mega_max_age_seconds;
  if (kind == vxCIPHENC_Service) return ring->service_max_age_seconds;
  return ring->internal_max_age_seconds;
}

std::string encode_pairs(const std::vector<std::u16string>& parameters, TvxCipherEncoding kind) {
  std::string body;
  for (const std::u16string& element : parameters) {
    if (kind == vxCIPHENC_DCW) throw Exception("unsupported encoding");
    size_t eq = element.find(u'=');
    std::string name = vx::utf16_to_utf8(std::u16string_view(element).substr(0, eq));
    std::string value = eq == std::u16string::npos ? std::string() : vx::utf16_to_utf8(element.substr(eq + 1));
    if (kind == vxCIPHENC_Base64) value = TvxBase64::StrToBase64(value, false);
    if (kind == vxCIPHENC_Strong) value = TvxBase64::StrToBase64(TvxCipher::EncodeLogon(value), false);
    if (!body.empty()) body += '&';
    body += vx::url_encode_table(name);
    if (eq != std::u16string::npos) body += '=';
    if (!value.empty()) body += vx::url_encode_table(value);
  }
  std::string prefix = kind == vxCIPHENC_None ? std::string() : std::string("encoding=") + wire_name(kind);
  if (!prefix.empty() && !body.empty()) prefix += '&';
  return prefix + body;
}

TvxCipherUrlParams split_query(const std::string& query) {
  std::string text = query;
  for (char& c : text)
    if (c == '+') c = ' ';
  text += '&';
  TvxCipherUrlParams params;
  size_t start = 0;
  for (size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', start)) {
    std::string_view piece(text.data() + start, amp - start);
    start = amp + 1;
    size_t eq = piece.find('=');
    TvxCipherUrlParam p;
    p.Param = vx::trim_copy(UpperCaseCopy(vx::utf8_to_utf16(vx::url_decode_all(std::string(piece.substr(0, eq))))));
    if (eq != std::string_view::npos) p.RawValue = vx::url_decode_all(std::string(piece.substr(eq + 1)));
    p.Value = vx::ansi_to_utf16(p.RawValue);
    p.Encoding = vxCIPHENC_None;
    params.push_back(std::move(p));
  }
  return params;
}

const TvxCipherUrlParam* find_param(const TvxCipherUrlParams& params, std::u16string_view name) {
  for (const TvxCipherUrlParam& p : params)
    if (p.Param == name) return &p;
  return nullptr;
}

void decode_values(TvxCipherUrlParams& params, TvxCipherEncoding kind) {
  for (TvxCipherUrlParam& p : params) {
    if (p.Param == u"ENCODING") continue;
    p.Encoding = kind;
    std::string bytes;
    switch (kind) {
      case vxCIPHENC_Base64: bytes = TvxBase64::Base64ToStr(p.RawValue); break;
      case vxCIPHENC_Strong: bytes = TvxCipher::DecodeLogon(TvxBase64::Base64ToStr(p.RawValue)); break;
      case vxCIPHENC_DCW: bytes = TvxCipher::DCWEncDecoder(p.RawValue); break;
      default: bytes = p.RawValue; break;
    }
    p.Value = vx::trim_copy(vx::utf8_to_utf16(bytes));
  }
}

// Raises "url expired" when the list's build time lies `max_age` seconds or
// more before now; a build time in the future is accepted.
void check_age(const TvxCipherUrlParams& params, int64_t max_age) {
  const TvxCipherUrlParam* stamp = find_param(params, u"BUILDTIME");
  TDateTime built = vx::url::TvxDateTime::TimeStampStrToDateTime(stamp ? stamp->Value : std::u16string());
  double age_msecs = std::round((Now() - built) * 86400000.0);
  if (age_msecs >= static_cast<double>(max_age) * 1000.0) throw Exception("url expired");
}

}  // namespace

std::string TvxCipher::EncodeUrlParams(const std::vector<std::u16string>& Parameters, TvxCipherEncoding Encoding) {
  if (Encoding > vxCIPHENC_Internal) throw Exception("unsupported encoding");
  if (!is_enciphered(Encoding)) return encode_pairs(Parameters, Encoding);
  std::string stamp = vx::url::TvxDateTime::DateTimeToTimeStampStr(Now(), false);
  std::string plain = encode_pairs(Parameters, vxCIPHENC_Base64) + "&buildtime=" + TvxBase64::StrToBase64(stamp, false);
  std::string cipher = EncodeString(plain, pass_key(Encoding));
  return std::string("encoding=") + wire_name(Encoding) + "&data=" + TvxBase64::StrToBase64(cipher, false);
}

TvxCipherUrlParams TvxCipher::DecodeUrlParams(const std::string& UrlParamStr, TvxCipherEncoding& Encoding) {
  if (UrlParamStr.empty()) return {};
  TvxCipherUrlParams params = split_query(UrlParamStr);
  const TvxCipherUrlParam* encoding = find_param(params, u"ENCODING");
  TvxCipherEncoding kind = encoding ? kind_of(UpperCaseCopy(encoding->Value)) : vxCIPHENC_None;
  Encoding = kind;
  if (!is_enciphered(kind)) {
    decode_values(params, kind);
    return params;
  }
  if (params.size() < 2) return params;
  const TvxCipherUrlParam* data = find_param(params, u"DATA");
  std::string plain = DecodeString(TvxBase64::Base64ToStr(data ? data->RawValue : std::string()), pass_key(kind));
  TvxCipherEncoding inner_kind = vxCIPHENC_None;
  TvxCipherUrlParams inner = DecodeUrlParams(plain, inner_kind);
  if (int64_t max_age = max_age_seconds(kind); max_age > 0) check_age(inner, max_age);
  return inner;
}

// TvxCipher: the URL-parameter encodings.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/vx_base64.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/url_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring.h"
#include "runtime/url_param_check.h"
#include "runtime/url_percent.h"
#include "runtime/vx_cipher.h"

namespace {

// For these kinds the whole list travels enciphered in one "data" value; the other kinds treat
// each value by itself.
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

// Expects an upper-cased name. "B64" is read as a second spelling that wire_name does not write,
// and an unknown name counts as no encoding, so its values are read as plain text.
TvxCipherEncoding kind_of(const std::u16string& upper_name) {
  if (upper_name == u"MEGA") return vxCIPHENC_Mega;
  if (upper_name == u"INTERNAL") return vxCIPHENC_Internal;
  if (upper_name == u"BASE64" || upper_name == u"B64") return vxCIPHENC_Base64;
  if (upper_name == u"STRONG") return vxCIPHENC_Strong;
  if (upper_name == u"SERVICE") return vxCIPHENC_Service;
  if (upper_name == u"DCW") return vxCIPHENC_DCW;
  return vxCIPHENC_None;
}

// Whatever is neither mega nor service gets the internal key, so this may be called only for a
// kind that is_enciphered accepts.
std::string pass_key(TvxCipherEncoding kind) {
  const std::string id = vx::key_ring()->fixed_identifier;
  if (kind == vxCIPHENC_Mega) return TvxCipher::GenPassKeyMega(id);
  if (kind == vxCIPHENC_Service) return TvxCipher::GenPassKeyService(id);
  return TvxCipher::GenPassKeyInternal(id);
}

// A limit of 0 or less means lists of this kind do not expire: decode_list then skips check_age.
int64_t max_age_seconds(TvxCipherEncoding kind) {
  std::shared_ptr<const vx::KeyRing> ring = vx::key_ring();
  if (kind == vxCIPHENC_Mega) return ring->mega_max_age_seconds;
  if (kind == vxCIPHENC_Service) return ring->service_max_age_seconds;
  return ring->internal_max_age_seconds;
}

std::string encode_pairs(const std::vector<std::u16string>& parameters, TvxCipherEncoding kind) {
  std::string body;
  for (const std::u16string& element : parameters) {
    // Raised per element, so an empty list still yields the bare "encoding=dcw". Values of this
    // kind can be decoded here but not encoded.
    if (kind == vxCIPHENC_DCW) throw Exception("unsupported encoding");
    size_t eq = element.find(u'=');
    // Only the first "=" separates name and value: "AuthCode=tok=en&x" has the value "tok=en&x".
    // Without one, the whole element is the name.
    std::string name = vx::utf16_to_utf8(std::u16string_view(element).substr(0, eq));
    std::string value = eq == std::u16string::npos ? std::string() : vx::utf16_to_utf8(element.substr(eq + 1));
    if (kind == vxCIPHENC_Base64) value = TvxBase64::StrToBase64(value, false);
    // Enciphered first, then base64; decode_values undoes the two steps in reverse order.
    if (kind == vxCIPHENC_Strong) value = TvxBase64::StrToBase64(TvxCipher::EncodeLogon(value), false);
    if (!body.empty()) body += '&';
    body += vx::url_encode_table(name);
    // Written only when the element had the sign, so "flag" and "empty=" stay different in the
    // query.
    if (eq != std::u16string::npos) body += '=';
    if (!value.empty()) body += vx::url_encode_table(value);
  }
  std::string prefix = kind == vxCIPHENC_None ? std::string() : std::string("encoding=") + wire_name(kind);
  // Joined only when both sides have text; an empty list gives "encoding=base64" without a
  // trailing "&".
  if (!prefix.empty() && !body.empty()) prefix += '&';
  return prefix + body;
}

// Trims as vx::trim_copy does, without a second copy of a long value.
void trim_in_place(std::u16string& text) {
  const std::u16string_view kept = vx::trim_view(text);
  // The view points into the text itself, so its offset is taken before anything is erased. The
  // tail goes first, because erasing the front would shift its position.
  const size_t front = static_cast<size_t>(kept.data() - text.data());
  text.erase(front + kept.size());
  text.erase(0, front);
}

// A piece of the query with "+" read as a blank, percent-decoded.
std::string decoded_piece(std::string_view piece) {
  std::string text(piece);
  // Has to come before percent-decoding: afterwards a real plus sign, sent as "%2B", would become
  // a blank too.
  std::replace(text.begin(), text.end(), '+', ' ');
  return vx::url_decode_all(std::move(text));
}

// The records of the query's "&"-separated pieces. Only the "encoding"
// parameters get their Value here (decode_values leaves them): every other
// Value is made once, by decode_values.
TvxCipherUrlParams split_query(std::string_view query) {
  TvxCipherUrlParams params;
  params.reserve(static_cast<size_t>(vx::url_param_count(query)));
  size_t start = 0;
  for (;;) {
    const size_t amp = query.find('&', start);
    // After a trailing "&" start equals the query's length and the piece is empty. Empty pieces
    // are kept as records without a name, so "a&&n" gives three.
    const std::string_view piece = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
    const size_t eq = piece.find('=');
    TvxCipherUrlParam p;
    p.Param = vx::trim_copy(UpperCaseCopy(vx::utf8_to_utf16(decoded_piece(piece.substr(0, eq)))));
    if (eq != std::string_view::npos) p.RawValue = decoded_piece(piece.substr(eq + 1));
    if (p.Param == u"ENCODING") p.Value = vx::ansi_to_utf16(p.RawValue);
    p.Encoding = vxCIPHENC_None;
    params.push_back(std::move(p));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return params;
}

// The first match wins when a name occurs twice. The pointer leads into the vector and holds only
// while that is unchanged.
const TvxCipherUrlParam* find_param(const TvxCipherUrlParams& params, std::u16string_view name) {
  for (const TvxCipherUrlParam& p : params)
    if (p.Param == name) return &p;
  return nullptr;
}

void decode_values(TvxCipherUrlParams& params, TvxCipherEncoding kind) {
  for (TvxCipherUrlParam& p : params) {
    // This parameter names the encoding and is itself sent plain; it keeps the Value from
    // split_query and the kind vxCIPHENC_None.
    if (p.Param == u"ENCODING") continue;
    p.Encoding = kind;
    // The plain value is read where it lies; the others are decoded first.
    std::string decoded;
    switch (kind) {
      case vxCIPHENC_Base64: decoded = TvxBase64::Base64ToStr(p.RawValue); break;
      case vxCIPHENC_Strong: decoded = TvxCipher::DecodeLogon(TvxBase64::Base64ToStr(p.RawValue)); break;
      case vxCIPHENC_DCW: decoded = TvxCipher::DCWEncDecoder(p.RawValue); break;
      default: break;
    }
    p.Value = vx::utf8_to_utf16(kind == vxCIPHENC_None ? p.RawValue : decoded);
    decoded = std::string();
    trim_in_place(p.Value);
  }
}

// Raises "url expired" when the list's build time lies `max_age` seconds or
// more before now; a build time in the future is accepted.
void check_age(const TvxCipherUrlParams& params, int64_t max_age) {
  const TvxCipherUrlParam* stamp = find_param(params, u"BUILDTIME");
  TDateTime built = vx::url::TvxDateTime::TimeStampStrToDateTime(stamp ? stamp->Value : std::u16string());
  // TDateTime counts days, hence the factor of 86,400,000 milliseconds. Rounding removes
  // floating-point noise at the limit: with a maximum of 60 seconds, 59,999 passes and 60,000 is
  // expired.
  double age_msecs = std::round((Now() - built) * 86400000.0);
  if (age_msecs >= static_cast<double>(max_age) * 1000.0) throw Exception("url expired");
}

// The parameters of a received text or, `deciphered`, of the list a "data"
// value held; each text is checked before it is split.
TvxCipherUrlParams decode_list(const std::string& text, TvxCipherEncoding& Encoding,
                               const vx::UrlParamTextCheck& check, bool deciphered) {
  // Leaves Encoding as the caller set it; a text that is not empty overwrites it below.
  if (text.empty()) return {};
  if (check) check(text, deciphered);
  TvxCipherUrlParams params = split_query(text);
  const TvxCipherUrlParam* encoding = find_param(params, u"ENCODING");
  TvxCipherEncoding kind = encoding ? kind_of(UpperCaseCopy(encoding->Value)) : vxCIPHENC_None;
  // Set before deciphering, so the caller knows the kind even when a later step raises.
  Encoding = kind;
  if (!is_enciphered(kind)) {
    decode_values(params, kind);
    return params;
  }
  // The only record is then the "encoding" parameter itself, so there is no list to decipher and
  // no age to check.
  if (params.size() < 2) return params;
  const TvxCipherUrlParam* data = find_param(params, u"DATA");
  // RawValue is used because decode_values does not run for enciphered kinds, and the Value of
  // "data" is still empty.
  const std::string plain =
      TvxCipher::DecodeString(TvxBase64::Base64ToStr(data ? data->RawValue : std::string()), pass_key(kind));
  TvxCipherEncoding inner_kind = vxCIPHENC_None;
  // The deciphered text is a complete query with an "encoding" of its own, base64 when
  // EncodeUrlParams built it. Its kind stays in inner_kind; the caller sees the outer one.
  TvxCipherUrlParams inner = decode_list(plain, inner_kind, check, true);
  // The build time is looked up in the deciphered list, where EncodeUrlParams put it, not among
  // the outer parameters.
  if (int64_t max_age = max_age_seconds(kind); max_age > 0) check_age(inner, max_age);
  return inner;
}

}  // namespace

std::string TvxCipher::EncodeUrlParams(const std::vector<std::u16string>& Parameters, TvxCipherEncoding Encoding) {
  // Stops a number beyond the last member that was cast to the enumeration.
  if (Encoding > vxCIPHENC_Internal) throw Exception("unsupported encoding");
  if (!is_enciphered(Encoding)) return encode_pairs(Parameters, Encoding);
  std::string stamp = vx::url::TvxDateTime::DateTimeToTimeStampStr(Now(), false);
  // The stamp is base64 like the values before it, as the list declares that encoding for all of
  // them. With prefix and stamp the text is not empty even without parameters, so there is always
  // something to encipher.
  std::string plain = encode_pairs(Parameters, vxCIPHENC_Base64) + "&buildtime=" + TvxBase64::StrToBase64(stamp, false);
  std::string cipher = EncodeString(plain, pass_key(Encoding));
  return std::string("encoding=") + wire_name(Encoding) + "&data=" + TvxBase64::StrToBase64(cipher, false);
}

TvxCipherUrlParams TvxCipher::DecodeUrlParams(const std::string& UrlParamStr, TvxCipherEncoding& Encoding) {
  return vx::decode_url_params_checked(UrlParamStr, Encoding, nullptr);
}

TvxCipherUrlParams vx::decode_url_params_checked(const std::string& UrlParamStr, TvxCipherEncoding& Encoding,
                                                 const UrlParamTextCheck& check) {
  // False marks the text as received; decode_list passes true to the check when it calls itself
  // for a deciphered list.
  return decode_list(UrlParamStr, Encoding, check, false);
}

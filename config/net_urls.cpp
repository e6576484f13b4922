// TvxNet: URL building, URL parameters and percent-encoding.
#include "config/cipher_encoding_map.h"
#include "config/request_params.h"
#include "config/vx_net.h"
#include "foundation/case_copy.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "runtime/url_percent.h"
#include "runtime/vx_cipher.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The unsigned parameter keeps c >> 4 within 0 to 15; a negative signed byte would index before
// kHex.
void append_percent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An encoding unknown to the mapping throws here, even with no parameters, so BuildUrl then
// returns no URL.
std::u16string encoded_params(const std::vector<std::u16string>& parameters, TvxEncoding encoding) {
  return vx::ansi_to_utf16(TvxCipher::EncodeUrlParams(parameters, vx::EncodingToCipherEncoding(encoding)));
}

// An empty host is replaced by this computer's own name, and a port of 0 or below is left out.
std::u16string scheme_host_port(bool https, const std::u16string& host, int32_t port) {
  std::u16string url = https ? u"https://" : u"http://";
  url += host.empty() ? TvxTools::GetComputerNameEx(3) : host;
  if (port > 0) url += u":" + vx::utf8_to_utf16(std::to_string(port));
  return url;
}

// Only the sought name is upper-cased, so the match relies on Param being stored in upper case.
// The first of several equal names wins. The pointer leads into params and is valid only as long
// as that list is unchanged.
const TvxUrlParam* find_param(const std::u16string& name, const TvxUrlParams& params) {
  std::u16string upper = UpperCaseCopy(name);
  for (const TvxUrlParam& p : params)
    if (p.Param == upper) return &p;
  return nullptr;
}

// The value of `count` hexadecimal digits at `p`, or -1.
int hex_value(const std::string& text, size_t p, size_t count) {
  // Too few characters left counts as malformed: for "%4" with p = 1 and count = 2, 3 exceeds the
  // size 2.
  if (p + count > text.size()) return -1;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[p + i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Code points from 0x10000 on need a surrogate pair before the conversion: U+1F600 leaves 0xF600,
// whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += vx::utf16_to_utf8(std::u16string(1, static_cast<char16_t>(cp)));
  } else {
    char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                        static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    out += vx::utf16_to_utf8(std::u16string(pair, 2));
  }
}

}  // namespace

std::string TvxNet::BuildUrl(const std::u16string& RootUrl, const std::u16string& URI,
                             const std::vector<std::u16string>& Parameters, TvxEncoding Encoding) {
  std::u16string url = CheckRootUrlSuffix(RootUrl) + URI;
  std::u16string params = encoded_params(Parameters, Encoding);
  if (!params.empty()) url += u"?" + params;
  return vx::utf16_to_ansi(url);
}

std::string TvxNet::BuildUrl(const std::u16string& RootUrl, const std::u16string& URI) {
  std::u16string command = !URI.empty() && URI[0] == u'/' ? URI.substr(1) : URI;
  return vx::utf16_to_ansi(CheckRootUrlSuffix(RootUrl) + command);
}

std::string TvxNet::BuildUrl(bool HTTPS, const std::u16string& Host, int32_t Port, const std::u16string& URI,
                             const std::vector<std::u16string>& Parameters, TvxEncoding Encoding) {
  std::u16string url = scheme_host_port(HTTPS, Host, Port);
  // Parameters are appended only behind a URI; with an empty one they are dropped along with the
  // path.
  if (!URI.empty()) {
    if (URI[0] != u'/') url += u'/';
    url += URI;
    std::u16string params = encoded_params(Parameters, Encoding);
    if (!params.empty()) url += u"?" + params;
  }
  return vx::utf16_to_ansi(url);
}

// The slash is added whatever URI starts with: "/cmd" gives "//cmd" behind the host, and an empty
// URI leaves a closing slash.
std::string TvxNet::BuildUrl(bool HTTPS, const std::u16string& Host, int32_t Port, const std::string& URI) {
  return vx::utf16_to_ansi(scheme_host_port(HTTPS, Host, Port) + u"/" + vx::ansi_to_utf16(URI));
}

// An empty Url stays empty instead of becoming "/", so BuildUrl with an empty root yields the bare
// command.
std::u16string TvxNet::CheckRootUrlSuffix(const std::u16string& Url) { return TvxStrings::CheckStringSuffixW(Url, u"/"); }

TvxUrlParams TvxNet::ParseUrlParams(const std::string& UrlParamStr, TvxEncoding& Encoding) {
  return ParseUrlParamsChecked(UrlParamStr, Encoding, nullptr);
}

// Default is returned only when the name is absent; a parameter present with an empty value gives
// the empty text.
std::u16string TvxNet::GetUrlParamValue(const std::u16string& Param, const TvxUrlParams& UrlParams,
                                        const std::u16string& Default, bool RawValue) {
  const TvxUrlParam* p = find_param(Param, UrlParams);
  if (p == nullptr) return Default;
  return RawValue ? vx::ansi_to_utf16(p->RawValue) : p->Value;
}

std::string TvxNet::GetRawUrlParamValue(const std::u16string& Param, const TvxUrlParams& UrlParams,
                                        const std::string& Default) {
  const TvxUrlParam* p = find_param(Param, UrlParams);
  return p == nullptr ? Default : p->RawValue;
}

bool TvxNet::UrlParamExists(const std::u16string& Param, const TvxUrlParams& UrlParams) {
  return find_param(Param, UrlParams) != nullptr;
}

// Works on the UTF-8 bytes, so "ä" becomes "%C3%A4". "/" and ":" stay, which leaves the structure
// of a path intact. "%" is encoded too, so encoding a text twice changes it again.
std::string TvxNet::PercentEncode(const std::u16string& Text) {
  std::string out;
  for (unsigned char c : vx::utf16_to_utf8(Text)) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      append_percent(out, c);
  }
  return out;
}

// Collects bytes and converts them to UTF-16 only at the end, since one character may be spread
// over several escapes, as in "%c3%a4". The text is decoded once: "%2541" gives "%41". A "+" stays
// a plus.
std::u16string TvxNet::PercentDecode(const std::string& Text) {
  std::string bytes;
  size_t i = 0;
  while (i < Text.size()) {
    if (Text[i] != '%') {
      bytes.push_back(Text[i++]);
      continue;
    }
    // The bound makes sure that all six characters of "%uXXXX" are there. A shorter rest falls
    // through to the two-digit form, where "u" is no hex digit and the "%" is kept as text.
    if (i + 5 < Text.size() && (Text[i + 1] == 'u' || Text[i + 1] == 'U')) {
      int unit = hex_value(Text, i + 2, 4);
      if (unit < 0) {
        bytes.push_back(Text[i++]);
        continue;
      }
      // A high surrogate is joined with a directly following "%uXXXX" if that holds a low one;
      // both take twelve characters. For "%uD83D%uDE00" the sum is 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 11 < Text.size() && Text[i + 6] == '%' &&
          (Text[i + 7] == 'u' || Text[i + 7] == 'U')) {
        int low = hex_value(Text, i + 8, 4);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          append_utf8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
          i += 12;
          continue;
        }
      }
      // A surrogate without its partner becomes U+FFFD. Only its own six characters are consumed,
      // so what follows is decoded by itself.
      append_utf8(bytes, (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : char32_t(unit));
      i += 6;
      continue;
    }
    int byte = hex_value(Text, i + 1, 2);
    // Only the "%" is copied and the scan goes on right behind it, so "%%41" still gives "%A".
    if (byte < 0) {
      bytes.push_back(Text[i++]);
      continue;
    }
    bytes.push_back(static_cast<char>(byte));
    i += 3;
  }
  return vx::utf8_to_utf16(bytes);
}

// Stricter than PercentEncode: "/", ":" and "~" are escaped as well, so the result fits into one
// part of a URL. The bytes are taken as they come, without conversion to UTF-8.
std::string TvxNet::EncodeUrlPart(const std::string& Url) {
  std::string out;
  for (unsigned char c : Url) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '_')
      out.push_back(static_cast<char>(c));
    else
      append_percent(out, c);
  }
  return out;
}

std::string TvxNet::EncodeUrlPartW(const std::u16string& Url) { return vx::url_encode_table(vx::utf16_to_utf8(Url)); }

// Not interchangeable with PercentDecode: "%2520" comes out as a blank here, but as "%20" there.
std::string TvxNet::DecodeUrlPart(const std::string& Text) { return vx::url_decode_all(Text); }

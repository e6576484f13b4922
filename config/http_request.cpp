#include "config/http_request.h"

#include "config/http_date.h"

#include <array>
#include <string_view>

#include "foundation/vx_base64.h"
#include "foundation/case_copy.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace {

// The method text of each command, by ordinal; the three without a method
// of their own go out as PUT.
constexpr std::array<std::string_view, vx::enum_member_count<TvxHTTPCommands>()> kCommandTexts = {
    "PUT",  "PUT",  "HEAD",   "GET",   "POST", "DELETE",   "PUT",       "TRACE", "OPTIONS", "OPTIONS", "PATCH",
    "COPY", "LOCK", "UNLOCK", "MKCOL", "MOVE", "PROPFIND", "PROPPATCH", "LINK",  "UNLINK",  "PURGE",   "VIEW"};

TvxHTTPCommands command_of(std::string_view text) {
  if (text == "OPTIONS") return vxHC_Options;
  if (text == "PUT") return vxHC_Put;
  for (size_t i = vxHC_Head; i < kCommandTexts.size(); ++i)
    if (kCommandTexts[i] == text) return static_cast<TvxHTTPCommands>(i);
  return vxHC_Unknown;
}

}  // namespace

TvxHTTPRequest::TvxHTTPRequest() : FURIQuery(100) {}

void TvxHTTPRequest::Clear() {
  header_.clear();
  FContentType.clear();
  FContentEncoding.clear();
  FContentText.clear();
  FContentStream = TMemoryStream();
}

void TvxHTTPRequest::GetHeaderList(TStrings& List) const { header_.names(List); }

void TvxHTTPRequest::GetQueryList(TStrings& List) const {
  List.Clear();
  for (const auto& pair : FURIQuery) List.Add(pair.Key);
}

void TvxHTTPRequest::LoadFromFile(const std::u16string& AFile) {
  TvxFiles::LoadFileToString(AFile, FContentText);
  FContentType = TvxFiles::GetMIMEType(AFile, u"text/plain");
}

std::u16string TvxHTTPRequest::Query(const std::u16string& Item) const {
  return TvxTypes::VarToStr(FURIQuery.GetValue(LowerCaseCopy(Item), Variant(std::u16string())));
}

void TvxHTTPRequest::SetQuery(const std::u16string& Item, const std::u16string& Value) {
  FURIQuery.AddOrSetValue(LowerCaseCopy(Item), Variant(Value));
}

void TvxHTTPRequest::SetCommand(TvxHTTPCommands Value) {
  FCommand = Value;
  FCommandStr = static_cast<size_t>(Value) < kCommandTexts.size() ? std::string(kCommandTexts[Value]) : "PUT";
}

void TvxHTTPRequest::SetCommandStr(const std::string& Value) {
  FCommandStr = vx::ascii_upper_copy(Value);
  FCommand = command_of(FCommandStr);
}

void TvxHTTPRequest::WriteClientHeaders(const std::string& UserAgent) {
  header_.set(u"Date", vx::http_date(NowUTC()));
  header_.set(u"Accept-Encoding", "gzip");
  header_.set(u"User-Agent", UserAgent);
  if (FAuthentication.AuthType == vxHAT_Basic) {
    std::string credentials = vx::utf16_to_ansi(FAuthentication.UserName + u":" + FAuthentication.Password);
    header_.set(u"Authorization", "Basic " + TvxBase64::StrToBase64(credentials, false));
  }
  std::string type = !FContentType.empty()   ? vx::utf16_to_ansi(FContentType)
                     : FCommand == vxHC_Post ? "multipart/form-data"
                                             : "application/octet-stream";
  header_.set(u"Content-Type", type);
  header_.set(u"Content-Length", std::to_string(FContentText.size()));
}

std::string TvxHTTPRequest::RawHeader() {
  WriteClientHeaders("VELMO 5.2");
  // The digest's hexadecimal text is encoded, not its 16 bytes: the
  // receivers of the family compare that form.
  header_.set(u"Content-MD5", TvxBase64::StrToBase64(TvxMD5::GetMD5FromString(FContentText), false));
  return header_.text();
}

// TvxHTTPRequest: one HTTP request as an object (method, headers,
// credentials, body, and the URI parts and query items of a received
// request). The HTTP client facade fills and sends it, the server side
// builds it from an incoming request, and scripts use it under the names
// below (properties are Name() / SetName()). One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "config/http_authentication.h"
#include "config/http_header_store.h"
#include "foundation/enumerations.h"
#include "platform/classes/stream.h"
#include "platform/classes/string_list.h"
#include "platform/script/trackable.h"
#include "platform/variant/variant.h"
#include "runtime/dictionary.h"

// Trackable: scripts that keep it after its owner freed it get an error, not a
// dangling object.
class TvxHTTPRequest : public TObject, public vx::script::Trackable {
 public:
  using TvxHTTPHeader = ::TvxHTTPHeader;

  TvxHTTPRequest();
  // Empties the headers, the content type and encoding, the body and the
  // stream; the method, credentials, URI parts, query items, host and peer
  // address stay.
  void Clear();

  // Empties List and fills it with the header names (query item names).
  void GetHeaderList(TStrings& List) const;
  void GetQueryList(TStrings& List) const;
  // The body from a file and the content type from its extension
  // ("text/plain" when unknown); a file that cannot be read leaves what the
  // file reader left.
  void LoadFromFile(const std::u16string& AFile);

  // Headers are one entry per name whatever its letter case.
  std::string Header(const std::u16string& Item) const { return header_.get(Item); }
  void SetHeader(const std::u16string& Item, const std::string& Value) { header_.set(Item, Value); }
  // Query items are keyed by the lower-cased name; unknown ones read empty.
  std::u16string Query(const std::u16string& Item) const;
  void SetQuery(const std::u16string& Item, const std::u16string& Value);

  TvxHTTPCommands Command() const { return FCommand; }
  // Also sets CommandStr; vxHC_Unknown and vxHC_None give "PUT".
  void SetCommand(TvxHTTPCommands Value);
  const std::string& CommandStr() const { return FCommandStr; }
  // Stores the ASCII upper-case copy and sets Command to the member of that
  // name; an unknown method gives vxHC_Unknown.
  void SetCommandStr(const std::string& Value);

  uint32_t ContentLength() const { return static_cast<uint32_t>(FContentText.size()); }
  // Writes the headers the client sends ("Date", "Accept-Encoding",
  // "User-Agent", "Authorization" for Basic credentials, "Content-Type",
  // "Content-Length", "Content-MD5") into the store and gives every header
  // as "Name: Value" CR LF.
  std::string RawHeader();
  TvxHTTPAuthentication& Authentication() { return FAuthentication; }

  const std::u16string& ContentType() const { return FContentType; }
  void SetContentType(const std::u16string& Value) { FContentType = Value; }
  const std::u16string& ContentEncoding() const { return FContentEncoding; }
  void SetContentEncoding(const std::u16string& Value) { FContentEncoding = Value; }
  const std::string& ContentText() const { return FContentText; }
  void SetContentText(const std::string& Value) { FContentText = Value; }
  // An empty stream kept for scripts; nothing reads or writes it.
  TStream& ContentStream() { return FContentStream; }

  const std::string& URI() const { return FURI; }
  void SetURI(const std::string& Value) { FURI = Value; }
  const std::string& URIPath() const { return FURIPath; }
  void SetURIPath(const std::string& Value) { FURIPath = Value; }
  const std::string& URIQueryUnparsed() const { return FURIQueryUnparsed; }
  void SetURIQueryUnparsed(const std::string& Value) { FURIQueryUnparsed = Value; }
  TStringList& URIPathSegments() { return FURIPathSegments; }
  TvxEncoding URIQueryEncoding() const { return FURIQueryEncoding; }
  void SetURIQueryEncoding(TvxEncoding Value) { FURIQueryEncoding = Value; }
  const std::u16string& IP() const { return FIP; }
  const std::u16string& Host() const { return FHost; }

 private:
  // The server side fills host and peer address of a received request;
  // the client facade writes the client headers with its own agent.
  friend class TvxIndy;
  friend class TvxHTTP;

  // "Date", "Accept-Encoding", "User-Agent", "Authorization" for Basic
  // credentials, "Content-Type" and "Content-Length".
  void WriteClientHeaders(const std::string& UserAgent);

  vx::HttpHeaderStore header_;
  std::string FCommandStr;
  TvxHTTPCommands FCommand = vxHC_Unknown;
  TvxHTTPAuthentication FAuthentication;
  std::u16string FContentType;
  std::u16string FContentEncoding;
  std::string FContentText;
  TMemoryStream FContentStream;
  std::string FURI;
  std::string FURIPath;
  TStringList FURIPathSegments;
  std::string FURIQueryUnparsed;
  TvxDictionary<std::u16string, Variant> FURIQuery;
  TvxEncoding FURIQueryEncoding = vxENC_None;
  std::u16string FHost;
  std::u16string FIP;
};

// TvxHTTPResponse: one HTTP answer as an object (status code, headers,
// body, content type, encoding and character set). The HTTP client facade
// fills it, servers can answer from it, and scripts use it under the names
// below (properties are Name() / SetName()). One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "config/http_header_store.h"
#include "platform/classes/stream.h"
#include "platform/classes/string_list.h"
#include "platform/script/trackable.h"

// Trackable: scripts that keep it after its owner freed it get an error, not a
// dangling object.
class TvxHTTPResponse : public TObject, public vx::script::Trackable {
 public:
  using TvxHTTPHeader = ::TvxHTTPHeader;

  // Empties the headers, the content type and encoding, the body and the
  // stream and sets Code to 0; CharSet and RawHeader stay.
  void Clear();
  // Empties List and fills it with the header names.
  void GetHeaderList(TStrings& List) const { header_.names(List); }

  // Headers are one entry per name whatever its letter case.
  std::string Header(const std::u16string& Item) const { return header_.get(Item); }
  void SetHeader(const std::u16string& Item, const std::string& Value) { header_.set(Item, Value); }

  int32_t Code() const { return FCode; }
  void SetCode(int32_t Value) { FCode = Value; }
  const std::u16string& ContentType() const { return FContentType; }
  void SetContentType(const std::u16string& Value) { FContentType = Value; }
  uint32_t ContentLength() const { return static_cast<uint32_t>(FContentText.size()); }
  const std::u16string& ContentEncoding() const { return FContentEncoding; }
  const std::string& ContentText() const { return FContentText; }
  void SetContentText(const std::string& Value) { FContentText = Value; }
  const std::string& CharSet() const { return FCharSet; }
  void SetCharSet(const std::string& Value) { FCharSet = Value; }
  // The header lines as the client engine received them.
  const std::string& RawHeader() const { return FRawHeader; }
  // An empty stream kept for scripts; nothing reads or writes it.
  TStream& ContentStream() { return FContentStream; }

 private:
  // The client facade fills raw header lines and content encoding.
  friend class TvxHTTP;

  vx::HttpHeaderStore header_;
  int32_t FCode = 200;
  std::u16string FContentType;
  std::u16string FContentEncoding;
  std::string FContentText;
  std::string FCharSet;
  std::string FRawHeader;
  TMemoryStream FContentStream;
};

// TvxMultipartFormData builds a multipart/form-data request body from named
// parts; TvxMultipartFormDataPart is one part, a form value or a file.
// Scripts fill a form and put ContentText and ContentType into a
// TvxHTTPRequest; properties are Name() / SetName(). The parts are shared
// objects owned by their form. One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "foundation/enum_names.h"
#include "platform/variant/variant.h"
#include "runtime/object_dictionary.h"

namespace vx::multipart {
// How LoadFromFile puts a file's bytes into a part (not the shared
// parameter encoding TvxEncoding of the URL parameters).
#define VX_MEMBERS_TvxMultipartEncoding(X) X(vxEM_None) X(vxEM_Base64) X(vxEM_Percent)
VX_ENUM(TvxEncoding, VX_MEMBERS_TvxMultipartEncoding)
}  // namespace vx::multipart

class TvxMultipartFormDataPart : public TObject {
 public:
  // Value: the file's bytes (vxEM_None) or their Base64 form in one line
  // (vxEM_Base64); Name: AName; FileName: AFileName without folder;
  // ContentType: the MIME type of its extension ("text/plain" when
  // unknown). vxEM_Percent raises Exception "not implemented". A file that
  // cannot be read leaves what the file reader left.
  void LoadFromFile(const std::u16string& AFileName, const std::u16string& AName, vx::multipart::TvxEncoding AEncoding);

  // The part's header lines, an empty line and the value, ended by CR LF;
  // texts in the ANSI code page. A part with both a file name and a content
  // type is an "attachment", every other part "form-data". Writing changes
  // nothing.
  std::string AsString() const;
  void SetAsString(const std::string&) {}

  const std::u16string& Name() const { return FName; }
  void SetName(const std::u16string& Value) { FName = Value; }
  const std::u16string& FileName() const { return FFileName; }
  void SetFileName(const std::u16string& Value) { FFileName = Value; }
  const std::u16string& ContentType() const { return FContentType; }
  void SetContentType(const std::u16string& Value) { FContentType = Value; }
  const std::string& Value() const { return FValue; }
  void SetValue(const std::string& Value) { FValue = Value; }

 private:
  std::u16string FName;
  std::u16string FFileName;
  std::u16string FContentType;
  std::string FValue;
};

// Parts by name (case-sensitive). The body lists them in the dictionary's
// order, the order of adding.
class TvxMultipartFormData : public TvxObjectDictionary<TvxMultipartFormDataPart> {
 public:
  using PartPtr = std::shared_ptr<TvxMultipartFormDataPart>;

  // An empty form with a new boundary.
  TvxMultipartFormData();
  // Lets go of all parts and makes a new boundary.
  void Clear() override;

  // A value part holding the text form of AValue (dates "yyyy-mm-dd", times
  // "hh:nn:ss"). Both raise the duplicate-key error (EListError) when a
  // part of that name is present; the form keeps the first.
  PartPtr Add(const std::u16string& AName, const Variant& AValue);
  // A file part filled by LoadFromFile with vxEM_None.
  PartPtr AddFile(const std::u16string& AName, const std::u16string& AFileName);

  // Every part after a "--" boundary line, then "--", the boundary and "--"
  // without a final line break. Writing changes nothing.
  std::string ContentText() const;
  void SetContentText(const std::string&) {}
  // "multipart/form-data; boundary=" and the boundary.
  std::u16string ContentType() const;

 private:
  std::u16string FBoundary;
};

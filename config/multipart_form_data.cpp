/*
 * Collects form values and files as named parts and writes them as one request body. Add and
 * AddFile fill a part and hand it to the dictionary base, which keeps it by name; ContentText then
 * joins the AsString text of each part with the boundary. ContentType names the same boundary, so
 * both must be read with no Clear between them, because Clear draws a new one.
 */
#include "config/multipart_form_data.h"

#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"

namespace {

// 23 hyphens and a new id of 32 hexadecimal digits.
std::u16string new_boundary() { return std::u16string(23, u'-') + TvxTools::CreateId().text(); }

}  // namespace

void TvxMultipartFormDataPart::LoadFromFile(const std::u16string& AFileName, const std::u16string& AName,
                                            vx::multipart::TvxEncoding AEncoding) {
  switch (AEncoding) {
    case vx::multipart::vxEM_None:
      TvxFiles::LoadFileToString(AFileName, FValue);
      break;
    case vx::multipart::vxEM_Base64: {
      std::string bytes;
      TvxFiles::LoadFileToString(AFileName, bytes);
      FValue = TvxBase64::StrToBase64(bytes, false);
      break;
    }
    // Reached before any field is assigned, so the part keeps its former state.
    default:
      throw Exception("not implemented");
  }
  FName = AName;
  FFileName = vx::extract_file_name(AFileName);
  FContentType = TvxFiles::GetMIMEType(AFileName, u"text/plain");
}

std::string TvxMultipartFormDataPart::AsString() const {
  std::string text = "Content-Disposition: ";
  if (FFileName.empty() || FContentType.empty())
    text += "form-data; name=\"" + vx::utf16_to_ansi(FName) + "\"\r\n";
  else
    text +=
        "attachment; name=\"" + vx::utf16_to_ansi(FName) + "\"; filename=\"" + vx::utf16_to_ansi(FFileName) + "\"\r\n";
  if (!FContentType.empty()) text += "Content-Type: " + vx::utf16_to_ansi(FContentType) + "\r\n";
  // The last CR LF belongs to the boundary line that follows, not to the value; a reader takes it
  // off again.
  return text + "\r\n" + FValue + "\r\n";
}

TvxMultipartFormData::TvxMultipartFormData() : TvxObjectDictionary(10, true), FBoundary(new_boundary()) {}

void TvxMultipartFormData::Clear() {
  TvxObjectDictionary::Clear();
  FBoundary = new_boundary();
}

TvxMultipartFormData::PartPtr TvxMultipartFormData::Add(const std::u16string& AName, const Variant& AValue) {
  auto part = std::make_shared<TvxMultipartFormDataPart>();
  part->SetName(AName);
  part->SetValue(vx::utf16_to_ansi(TvxTypes::VarToStrExt(AValue)));
  // The base raises the error for a duplicate name; the new part is then released and the form is
  // unchanged.
  TvxObjectDictionary::Add(AName, part);
  return part;
}

TvxMultipartFormData::PartPtr TvxMultipartFormData::AddFile(const std::u16string& AName,
                                                            const std::u16string& AFileName) {
  auto part = std::make_shared<TvxMultipartFormDataPart>();
  // The file is read before the name is checked, so a duplicate name costs a read.
  part->LoadFromFile(AFileName, AName, vx::multipart::vxEM_None);
  TvxObjectDictionary::Add(AName, part);
  return part;
}

std::string TvxMultipartFormData::ContentText() const {
  const std::string boundary = vx::utf16_to_ansi(FBoundary);
  std::string text;
  for (const PartPtr& part : Values())
    if (part) text += "--" + boundary + "\r\n" + part->AsString();
  return text + "--" + boundary + "--";
}

std::u16string TvxMultipartFormData::ContentType() const { return u"multipart/form-data; boundary=" + FBoundary; }

// TvxImaging: the file-type tests and the document information record (see
// vx_imaging.h).
#include <initializer_list>
#include <string_view>

#include "foundation/case_copy.h"
#include "imaging/vx_imaging.h"
#include "imaging/vx_tiff.h"

namespace {

// The lower-cased extension with its dot: from the last "." that follows
// the last "/", "\" and ":" (stored names and scripts still use "\"), else
// empty.
std::u16string file_extension(const std::u16string& name) {
  // The last dot counts, so "a.pdf.txt" gives ".txt", and a name that starts with its dot, ".pdf",
  // is an extension as a whole.
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  // A dot in a folder name is no extension: in "in.box/scan" the dot is at 2 and the slash at 6,
  // so the result is empty and not ".box/scan".
  const size_t separator = name.find_last_of(u"/\\:");
  if (separator != std::u16string::npos && separator > dot) return {};
  // Folding the case here lets the lists below hold lower-case entries only. "a." gives ".", which
  // is not empty but equals no entry.
  return LowerCaseCopy(name.substr(dot));
}

// Compares the whole extension, dot included, with each entry. An entry must therefore be lower
// case and start with its dot, or it never matches. Blanks are not trimmed: "SCAN.TIF " gives
// ".tif " and fails.
bool has_extension(const std::u16string& name, std::initializer_list<std::u16string_view> extensions) {
  const std::u16string extension = file_extension(name);
  if (extension.empty()) return false;
  for (std::u16string_view known : extensions)
    if (extension == known) return true;
  return false;
}

}  // namespace

// This list is kept apart from those of the single tests and is not their union. ".jp2" is in it,
// but ".jpg2", ".jpg2000", ".jpeg2000" and ".webp" are not, so a name can pass IsJPEG2000 or
// IsWebp and still fail here. A new extension has to be entered in both places if both tests are
// to accept it.
bool TvxImaging::IsImage(const std::u16string& FileName) {
  return has_extension(FileName, {u".jpg", u".jpeg", u".jp2", u".tif", u".tiff", u".bmp", u".png", u".tga", u".gif",
                                  u".jbg", u".jb2", u".jbig", u".jbig2"});
}

bool TvxImaging::IsTIFF(const std::u16string& FileName) { return has_extension(FileName, {u".tif", u".tiff"}); }

bool TvxImaging::IsJBIG(const std::u16string& FileName) {
  return has_extension(FileName, {u".jbg", u".jb2", u".jbig", u".jbig2"});
}

bool TvxImaging::IsJPEG(const std::u16string& FileName) { return has_extension(FileName, {u".jpg", u".jpeg"}); }

bool TvxImaging::IsJPEG2000(const std::u16string& FileName) {
  return has_extension(FileName, {u".jp2", u".jpg2", u".jpg2000", u".jpeg2000"});
}

bool TvxImaging::IsPNG(const std::u16string& FileName) { return has_extension(FileName, {u".png"}); }
bool TvxImaging::IsBMP(const std::u16string& FileName) { return has_extension(FileName, {u".bmp"}); }
bool TvxImaging::IsTGA(const std::u16string& FileName) { return has_extension(FileName, {u".tga"}); }
bool TvxImaging::IsGIF(const std::u16string& FileName) { return has_extension(FileName, {u".gif"}); }
bool TvxImaging::IsWebp(const std::u16string& FileName) { return has_extension(FileName, {u".webp"}); }
bool TvxImaging::IsPDF(const std::u16string& FileName) { return has_extension(FileName, {u".pdf"}); }
bool TvxImaging::IsXPS(const std::u16string& FileName) { return has_extension(FileName, {u".xps"}); }
bool TvxImaging::IsDOCX(const std::u16string& FileName) { return has_extension(FileName, {u".docx"}); }
bool TvxImaging::IsDOC(const std::u16string& FileName) { return has_extension(FileName, {u".doc"}); }
bool TvxImaging::IsXLSX(const std::u16string& FileName) { return has_extension(FileName, {u".xlsx"}); }
bool TvxImaging::IsXLS(const std::u16string& FileName) { return has_extension(FileName, {u".xls"}); }
bool TvxImaging::IsPPTX(const std::u16string& FileName) { return has_extension(FileName, {u".pptx"}); }
bool TvxImaging::IsPPT(const std::u16string& FileName) { return has_extension(FileName, {u".ppt"}); }
bool TvxImaging::IsODT(const std::u16string& FileName) { return has_extension(FileName, {u".odt"}); }
bool TvxImaging::IsRTF(const std::u16string& FileName) { return has_extension(FileName, {u".rtf"}); }
bool TvxImaging::IsMSG(const std::u16string& FileName) { return has_extension(FileName, {u".msg"}); }
bool TvxImaging::IsEML(const std::u16string& FileName) { return has_extension(FileName, {u".eml"}); }
bool TvxImaging::IsHTML(const std::u16string& FileName) { return has_extension(FileName, {u".htm", u".html"}); }
bool TvxImaging::IsText(const std::u16string& FileName) { return has_extension(FileName, {u".txt"}); }

// Holds when one of twelve single tests holds. office_document_format asks the same twelve to pick
// the converter's format, so a type added here needs a line there too; otherwise the converter is
// handed format 0.
bool TvxImaging::IsOffice(const std::u16string& FileName) {
  return IsDOCX(FileName) || IsDOC(FileName) || IsXLSX(FileName) || IsXLS(FileName) || IsPPTX(FileName) ||
         IsPPT(FileName) || IsODT(FileName) || IsRTF(FileName) || IsMSG(FileName) || IsEML(FileName) ||
         IsHTML(FileName) || IsText(FileName);
}

// The name is tested first, so a file with another extension is never opened. A TIFF name is then
// read from disk, and a missing file ends in EFOpenError rather than in false.
bool TvxImaging::IsMultiPageTIFF(const std::u16string& FileName) {
  if (!IsTIFF(FileName)) return false;
  TvxTIFFInfo info{};
  // The page count is looked at only after a successful read; content that is no TIFF gives false.
  return TvxTIFF::ReadTIFFInfo(FileName, info) && info.Images > 1;
}

// The values go into the record by position. All five parameters are strings, so a changed order
// of them or of the record's fields would still compile and silently swap properties.
TvxFileMetaData TvxImaging::GetFileMetaDataRecord(const std::u16string& Title, const std::u16string& Author,
                                                  const std::u16string& Subject, const std::u16string& KeyWords,
                                                  const std::u16string& Creator) {
  return TvxFileMetaData{Title, Author, Subject, KeyWords, Creator};
}

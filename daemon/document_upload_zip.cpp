// ExtractZippedDocument and the name rule of its temporary files: see
// document_upload.h.
#include <string>
#include <string_view>

#include "daemon/document_upload.h"
#include "daemon/working_file_notes.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

constexpr std::string_view kZipTempPrefix = "vxdoc-";
constexpr std::string_view kZipTempEnd = "~~~";

// Removes the temporary file when it goes, whatever happened in between;
// noted from before it is made until after it is gone.
class TempFile {
 public:
  TempFile(TWorkingFileNote& note, const std::u16string& folder, const char16_t* extension)
      : path_(folder + ZipUploadTempName(extension)) {
    note.Add(path_);
  }
  ~TempFile() {
    if (TvxFiles::FileExists(path_)) TvxFiles::ForceDeleteFile(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
};

}  // namespace

std::u16string ZipUploadTempName(const std::u16string& Extension) {
  return vx::utf8_to_utf16(kZipTempPrefix) + TvxStrings::CreateId().text() + vx::utf8_to_utf16(kZipTempEnd) +
         Extension;
}

bool IsZipUploadTempName(std::string_view Leaf) {
  if (Leaf.substr(0, kZipTempPrefix.size()) != kZipTempPrefix) return false;
  for (std::string_view extension : {".zip", ".xml"}) {
    const size_t end = kZipTempEnd.size() + extension.size();
    if (Leaf.size() >= kZipTempPrefix.size() + end &&
        Leaf.substr(Leaf.size() - end) == std::string(kZipTempEnd) + std::string(extension))
      return true;
  }
  return false;
}

std::string ExtractZippedDocument(const std::u16string& TempPath, const std::string& Archive) {
  TWorkingFileNote note(TempPath);  // goes after the files (declared first)
  TempFile zip(note, TempPath, u".zip");
  TempFile xml(note, TempPath, u".xml");
  if (const vx::Status status = vx::write_exclusive_file(vx::utf16_to_utf8(zip.path()), Archive, 0600); !status)
    throw Exception(status.ToString());
  if (!TvxFiles::GetFileFromZip(xml.path(), zip.path())) throw Exception("unzip operation failed!");
  std::string document;
  if (const vx::Status status = vx::read_whole_file(vx::utf16_to_utf8(xml.path()), document); !status)
    throw Exception(status.ToString());
  return document;
}

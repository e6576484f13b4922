// ExtractZippedDocument: see document_upload.h.
#include <string>

#include "daemon/document_upload.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// Removes the temporary file when it goes, whatever happened in between.
class TempFile {
 public:
  TempFile(const std::u16string& folder, const char16_t* extension)
      : path_(folder + u"vxdoc-" + TvxStrings::CreateId().text() + u"~~~" + extension) {}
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

std::string ExtractZippedDocument(const std::u16string& TempPath, const std::string& Archive) {
  TempFile zip(TempPath, u".zip");
  TempFile xml(TempPath, u".xml");
  if (const vx::Status status = vx::write_exclusive_file(vx::utf16_to_utf8(zip.path()), Archive, 0600); !status)
    throw Exception(status.ToString());
  if (!TvxFiles::GetFileFromZip(xml.path(), zip.path())) throw Exception("unzip operation failed!");
  std::string document;
  if (const vx::Status status = vx::read_whole_file(vx::utf16_to_utf8(xml.path()), document); !status)
    throw Exception(status.ToString());
  return document;
}

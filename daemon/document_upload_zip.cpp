// ExtractZippedDocument and the name rule of its temporary files: see
// document_upload.h.
#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "daemon/document_upload.h"
#include "daemon/working_file_notes.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/zip_limits.h"
#include "foundation/zip_reader.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"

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

std::string ExtractZippedDocument(const std::u16string& TempPath, const std::string& Archive, vx::RequestBudget* Budget,
                                  vx::RequestBudget::Hold& Memory) {
  TWorkingFileNote note(TempPath);  // goes after the files (declared first)
  TempFile zip(note, TempPath, u".zip");
  TempFile xml(note, TempPath, u".xml");
  if (const vx::Status status = vx::write_exclusive_file(vx::utf16_to_utf8(zip.path()), Archive, 0600); !status)
    throw Exception(status.ToString());
  // The entry is written up to the loader's size cap and one byte more: an
  // entry that reaches that byte is refused as the loader refuses such a
  // document, whatever the archive states or holds beyond it.
  const int64_t cap = vx::xml_limits().max_bytes;
  const uint64_t zip_cap = vx::zip_limits().max_extracted_bytes;
  const bool capped = cap >= 0 && static_cast<uint64_t>(cap) < zip_cap;
  uint64_t left = capped ? static_cast<uint64_t>(cap) + 1 : zip_cap;
  const std::string xml_file = vx::utf16_to_utf8(xml.path());
  try {
    const vx::ZipReader archive(zip.path());
    if (archive.count() < 1) throw Exception("no entry");
    vx::UniqueFd out;
    if (const vx::Status status = vx::create_exclusive_file(xml_file, 0600, out); !status)
      throw Exception(status.ToString());
    archive.extract_to(0, out.get(), left);
    if (!out.close()) throw Exception("write error");
  } catch (const std::exception&) {
    if (capped && left == 0) throw Exception("document larger than " + std::to_string(cap) + " bytes");
    throw Exception("unzip operation failed!");
  }
  if (capped && left == 0) throw Exception("document larger than " + std::to_string(cap) + " bytes");
  // Its bytes are the request's before they are held.
  struct stat st {};
  if (::stat(xml_file.c_str(), &st) != 0) throw Exception("unzip operation failed!");
  if (Budget != nullptr && !Budget->take(static_cast<uint64_t>(st.st_size) + 1, Memory))
    throw ENoRoomForDocument("no room for the unzipped document");
  std::string document;
  if (const vx::Status status = vx::read_whole_file(xml_file, document); !status) throw Exception(status.ToString());
  return document;
}

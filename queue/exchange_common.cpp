/*
 * Moves blobs and whole texts between queue records and the file system. complete_read_blob
 * settles the extension first, because find_referenced_blob builds the file name from it; that
 * search tests reference and extension before it looks at the disk, and takes a file in the base
 * folder ahead of one in the temp folder. The code holds no state. Failed searches, loads and
 * writes surface as Exception, while exchange_source_is_file merely answers false.
 */
#include "queue/exchange_common.h"

#include <filesystem>
#include <system_error>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {

namespace {

constexpr size_t kMaxReferenceLength = 200;
constexpr size_t kMaxExtensionLength = 16;

// One file-name part: neither a folder step nor a hidden name.
bool plain_reference(std::u16string_view reference) {
  if (reference.empty() || reference.size() > kMaxReferenceLength || reference.front() == u'.') return false;
  for (char16_t c : reference)
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') return false;
  return true;
}

bool plain_extension(std::u16string_view extension) {
  if (extension.empty()) return true;
  // The length limit leaves out the dot, hence the + 1. ".pdf" passes; "." alone and ".tar.gz"
  // fail, the latter for its second dot.
  if (extension.front() != u'.' || extension.size() < 2 || extension.size() > kMaxExtensionLength + 1) return false;
  for (char16_t c : extension.substr(1)) {
    const bool ok =
        (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    if (!ok) return false;
  }
  return true;
}

// A regular file itself, not a link to one.
bool regular_file(const std::u16string& path) {
  std::error_code ec;
  // With ec the status call reports a missing path as a type other than regular instead of
  // throwing, so the answer is simply false.
  return std::filesystem::symlink_status(utf16_to_utf8(path), ec).type() == std::filesystem::file_type::regular;
}

}  // namespace

// The empty test keeps the decompressor from being called without input, whatever Compressed says.
std::string exchange_blob_bytes(const TvxBlob& blob) {
  return blob.Compressed && !blob.BlobData.empty() ? TvxStrings::DecompressString(blob.BlobData) : blob.BlobData;
}

std::u16string find_referenced_blob(const std::u16string& base_folder, const std::u16string& temp_folder,
                                    const std::string& reference, const std::u16string& extension) {
  const std::u16string name = ansi_to_utf16(reference);
  if (plain_reference(name) && plain_extension(extension)) {
    for (const std::u16string* folder : {&base_folder, &temp_folder}) {
      // An empty folder would name a file in the process's current folder.
      if (folder->empty()) continue;
      // Plain concatenation, so the folder must end with its separator: "/in/", "A17" and ".pdf"
      // give "/in/A17.pdf".
      const std::u16string path = *folder + name + extension;
      if (regular_file(path)) return path;
    }
  }
  throw Exception(u"referenced blob with id " + name + u" not found (" + name + extension + u")");
}

void complete_read_blob(TvxBlob& blob, const BlobReferenceOptions& options) {
  if (blob.Extension.empty()) blob.Extension = u"." + TvxFiles::GetExtensionFromMimeType(blob.MimeType);
  if (blob.MimeType.empty()) blob.MimeType = TvxFiles::GetMIMEType(u"~~~" + blob.Extension, u"");
  if (options.load_refs && blob.BlobData.empty() && !trim_view(blob.BlobRefId).empty()) {
    const std::u16string path =
        find_referenced_blob(options.base_folder, options.temp_folder, blob.BlobRefId, blob.Extension);
    blob.BlobLink = path;
    blob.OrgLink = path;
    // Without load_ref_data BlobData stays empty and only BlobLink leads to the bytes, so later
    // code has to read the file.
    if (options.load_ref_data && !TvxFiles::LoadFileToString(path, blob.BlobData))
      throw Exception(u"unable to load blob data from " + path);
    if (blob.BlobSize == 0) blob.BlobSize = TvxFiles::GetSizeOfFile(path);
  } else if (blob.BlobSize == 0) {
    blob.BlobSize = static_cast<int64_t>(blob.BlobData.size());
  }
}

// The extension has to be passed in lower case, since only the file's side is lowered. path is set
// for any text that starts with a slash, even if the answer is false.
bool exchange_source_is_file(const std::string& text, const std::u16string& extension, std::u16string& path) {
  if (text.empty() || text.front() != '/') return false;
  path = ansi_to_utf16(text);
  return LowerCaseCopy(extract_file_ext(path)) == extension && TvxFiles::FileExists(path);
}

void write_exchange_file(const std::u16string& file_name, std::string& text, bool create_zip) {
  TvxFiles::CreatePath(file_name, true);
  if (!TvxFiles::SaveStringToFile(file_name, text, false, false, ""))
    throw Exception(u"streaming to file " + file_name + u" failed");
  if (!TvxFiles::FileExists(file_name)) throw Exception(u"created file " + file_name + u" does not exists");
  if (!create_zip) return;
  const std::u16string ext = extract_file_ext(file_name);
  // "/out/doc.xml" gives "/out/doc.zip", in the same folder as the file.
  const std::u16string archive = file_name.substr(0, file_name.size() - ext.size()) + u".zip";
  if (!TvxFiles::AddFileToZip(file_name, archive, ""))
    throw Exception(u"streaming to zip file " + archive + u" failed");
  if (!TvxFiles::FileExists(archive)) throw Exception(u"created zip file " + archive + u" does not exists");
}

}  // namespace vx

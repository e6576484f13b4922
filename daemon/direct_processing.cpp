// ProcessDocumentDirect (see direct_processing.h).
#include "daemon/direct_processing.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/script_scheme_runner.h"
#include "daemon/working_file_notes.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// The folder with "..", "." and symbolic links resolved, ending in "/";
// empty when it cannot be resolved (missing).
std::string resolved_folder(const std::u16string& folder) {
  const std::string path = vx::utf16_to_utf8(folder.empty() ? u"." : folder);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return {};
  std::string resolved = real.get();
  if (resolved.empty() || resolved.back() != '/') resolved += '/';
  return resolved;
}

// The files of the document that the clean-up may delete: those this call
// wrote and those whose folder, resolved, is the temp folder or below it.
// Blob links come from the scripts' record and may name any file.
class DocumentFiles {
 public:
  explicit DocumentFiles(const std::u16string& temp_path) : temp_root_(resolved_folder(temp_path)) {}

  void wrote(const std::u16string& file) { written_.insert(file); }

  bool may_delete(const std::u16string& file) const {
    if (written_.count(file) > 0) return true;
    if (temp_root_.empty()) return false;
    const std::string folder = resolved_folder(vx::extract_file_path(file));
    return !folder.empty() && folder.compare(0, temp_root_.size(), temp_root_) == 0;
  }

  // Deletes every existing file a blob link of the record names, as far as
  // it may. A link is removed itself (the deletion does not follow it).
  void delete_linked(const TDocumentQueueRecord& record) const {
    for (const TvxBlob& blob : record.Blobs) {
      if (blob.BlobLink.empty() || !TvxFiles::FileExists(blob.BlobLink) || !may_delete(blob.BlobLink)) continue;
      TvxFiles::ForceDeleteFile(blob.BlobLink);
    }
  }

 private:
  std::string temp_root_;
  std::set<std::u16string> written_;
};

bool plain_extension_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

}  // namespace

bool IsPlainBlobExtension(const std::u16string& Extension) {
  if (Extension.empty()) return false;
  size_t segment = 0;  // characters of the current segment after its "."
  for (size_t i = 0; i < Extension.size(); ++i) {
    const char16_t c = Extension[i];
    if (c == u'.') {
      if (i > 0 && segment == 0) return false;
      segment = 0;
    } else if (i == 0 || !plain_extension_char(c) || ++segment > 16) {
      return false;
    }
  }
  return segment > 0;
}

bool ProcessDocumentDirect(TDaemonContext& Context, const std::u16string& SchemeName, TDocumentQueueRecord& Record,
                           bool& AllowProcessing, std::u16string& Message) {
  TvxEngineManager& engines = *Context.EngineManager;
  TvxDocumentFields fields;
  TvxDocumentBlobs blobs;
  DocumentFiles files(Context.TempPath);
  TWorkingFileNote note(Context.TempPath);  // deleted after the files, at the return
  try {
    for (const TvxMetaField& field : Record.MetaData)
      engines.AddIndex(fields, field.ExtField, field.VarValue, field.VarType, field.Confidence, field.Page, field.Zone);

    for (TvxBlob& blob : Record.Blobs) {
      if (blob.BlobLink.empty() || !TvxFiles::FileExists(blob.BlobLink)) {
        // The extension came with the upload: only a plain one ends the name.
        const std::u16string extension = IsPlainBlobExtension(blob.Extension) ? blob.Extension : u"";
        blob.BlobLink = TvxFiles::GetFreeFileName(Context.TempPath + TvxTools::CreateId().text() + extension, 99999999,
                                                  u"-", false, false);
        files.wrote(blob.BlobLink);
        note.Add(blob.BlobLink);
        if (!TvxFiles::SaveStringToFile(blob.BlobLink, blob.BlobData, false, false, ""))
          throw Exception(u"unable to save blob data to file " + blob.BlobLink);
      }
      engines.AddBlob(blobs, blob.BlobLink, blob.BlobName, blob.DocType, "", vxDO_TempData);
    }

    bool delete_from_queue = false;
    bool retries_changed = false;
    bool retry_date_changed = false;
    std::u16string error_message;
    if (!ExecuteScriptScheme(Context, SchemeName, Record.Id.str(), 1, 1, Record, fields, blobs, AllowProcessing,
                             delete_from_queue, retries_changed, retry_date_changed, Message, error_message))
      throw Exception(u"script scheme processing exception (" + error_message + u")!");
  } catch (...) {
    files.delete_linked(Record);
    throw;
  }
  files.delete_linked(Record);
  return true;
}

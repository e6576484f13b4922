// TvxZUVTools::SendWorkflowChanges: the changed fields and document files
// as an upload XML, given to the ZUV system's import tool on its standard
// input. The tool is started directly with its arguments (no command
// interpreter, so a value with blanks, "&" or quotes stays one argument),
// and the password reaches it only as an argument: no file of the call
// holds it. The files of the call are created for the owner only and
// removed afterwards unless Debug keeps the XML and the tool's error text.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "daemon/exception_text.h"
#include "daemon/zuv_tools.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/process/child_process.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"

namespace {

enum class UploadEncoding { latin1, utf8, utf16 };

// Raises "unsupported encoding (" + name + ")" for a name other than
// ISO-8859-1, UTF-8 and UTF-16 (any case).
UploadEncoding upload_encoding(const std::u16string& name) {
  const std::u16string lower = vx::lower_copy(vx::trim_view(name));
  if (lower == u"iso-8859-1") return UploadEncoding::latin1;
  if (lower == u"utf-8") return UploadEncoding::utf8;
  if (lower == u"utf-16") return UploadEncoding::utf16;
  throw Exception(u"unsupported encoding (" + name + u")");
}

bool contains_table_tag(const std::u16string& value) {
  return vx::lower_copy(value).find(u"<table>") != std::u16string::npos;
}

// A changed blob whose BlobName differs from its file's name moves to a
// free name made of it, in its own folder, with its old extension.
void give_blob_its_name(TvxZUVBlob& blob) {
  if (blob.BlobName.empty() || blob.BlobName == TvxFiles::ExtractPureFileName(blob.FileName)) return;
  const std::u16string name = TvxFiles::ConvertToFileName(blob.BlobName);
  if (name.empty() || name == u"." || name == u"..") return;
  const std::u16string target = TvxFiles::GetFreeFileName(
      vx::extract_file_path(blob.FileName) + name + vx::extract_file_ext(blob.FileName), 99999999, u"-", false, false);
  if (!TvxFiles::MoveFile32(blob.FileName, target)) throw Exception("file rename exception");
  blob.FileName = target;
}

std::u16string read_error_text(const std::u16string& error_file) {
  std::string bytes;
  if (!vx::read_whole_file(vx::utf16_to_utf8(error_file), bytes)) return {};
  return vx::trim_copy(vx::decode_text_file(bytes));
}

// Deletes the file when it is there (ForceDeleteFile waits on a missing one).
void remove_if_present(const std::u16string& path) {
  if (TvxFiles::FileExists(path)) TvxFiles::ForceDeleteFile(path);
}

void write_new_file(const std::u16string& path, const std::string& bytes) {
  if (vx::Status status = vx::write_exclusive_file(vx::utf16_to_utf8(path), bytes, 0600); !status)
    throw Exception(status.ToString());
}

}  // namespace

bool TvxZUVTools::SendWorkflowChanges(const std::u16string& Comment, const std::u16string& KeyName) {
  const std::u16string folder = TvxFiles::CheckPathExt(TempPath);
  const std::u16string base = folder + u"vxzuvexport-" + TvxTools::CreateId().text();
  const std::u16string upload_file = base + u".xml";
  const std::u16string debug_copy = base + u".~~~";
  const std::u16string error_file = base + u".log";
  bool result = false;
  try {
    if (ZUVImportTool.empty()) throw Exception("import tool not configured");
    const UploadEncoding encoding = upload_encoding(Encoding);
    if (!folder.empty()) TvxFiles::CreatePath(folder, true);

    for (TvxZUVBlob& blob : Blobs)
      if (blob.Changed && TvxFiles::FileExists(blob.FileName)) give_blob_its_name(blob);
    try {
      vx::XmlDocument document;
      document.set_declaration(u"1.0", Encoding);
      vx::XmlNode file = document.node().append_element(u"file");
      file.set_attribute(u"comment", Comment);
      file.set_attribute(u"type", ZUVFileType);
      if (KeyName.empty())
        file.set_attribute(u"id", ZUVFileId);
      else
        file.set_attribute(u"key", KeyName);
      for (const TvxZUVBlob& blob : Blobs) {
        if (!blob.Changed || !TvxFiles::FileExists(blob.FileName)) continue;
        vx::XmlNode node = file.append_element(u"document");
        node.set_attribute(u"register", ZUVDocRegister);
        node.append_text(blob.FileName);
      }
      for (const TvxZUVField& field : Fields) {
        if (!field.Changed) continue;
        vx::XmlNode node = file.append_element(u"field");
        node.set_attribute(u"name", field.NodeName);
        const std::u16string value = vx::trim_copy(field.Value);
        if (contains_table_tag(value))
          node.append_cdata(value);
        else
          node.append_text(value);
      }
      const std::string bytes = encoding == UploadEncoding::latin1 ? document.save_latin1()
                                : encoding == UploadEncoding::utf8 ? document.save_utf8()
                                                                   : document.save_utf16le();
      write_new_file(upload_file, bytes);
      if (Debug) write_new_file(debug_copy, bytes);
    } catch (const std::exception&) {
      throw Exception("create upload xml failed");
    }

    std::vector<std::string> argv = {vx::utf16_to_utf8(TvxFiles::CheckPathExt(ZUVBinPath) + ZUVImportTool),
                                     "-s",
                                     vx::utf16_to_utf8(ZUVServer),
                                     "-p",
                                     std::to_string(ZUVPort),
                                     "-u",
                                     vx::utf16_to_utf8(ZUVUser),
                                     "-l",
                                     vx::utf16_to_utf8(ZUVPassword),
                                     "-m",
                                     vx::utf16_to_utf8(ZUVClient)};
    if (!ZUVFolder.empty()) argv.insert(argv.end(), {"-o", vx::utf16_to_utf8(ZUVFolder)});
    argv.insert(argv.end(), {"-c", "xml"});
    vx::SpawnOptions options;
    options.std_handles = vx::StdHandles::input_and_error_files;
    options.input_file = vx::utf16_to_utf8(upload_file);
    options.error_file = vx::utf16_to_utf8(error_file);
    vx::ChildProcess tool;
    if (!vx::start_process(argv, options, tool))
      throw Exception("unable to start the import tool (" + std::string(std::strerror(errno)) + ")");
    uint32_t exit_code = 1;
    if (!tool.wait(std::chrono::milliseconds(-1), exit_code)) throw Exception("the import tool cannot be waited for");
    // Only a tool that ended with 0 took the upload; a signal is a failure.
    if (exit_code == 0) TvxFiles::ForceDeleteFile(upload_file);
    if (TvxFiles::FileExists(upload_file)) throw Exception(u"upload failed (" + read_error_text(error_file) + u")");
    Message = u"upload successful finished";
    result = true;
  } catch (const std::exception& error) {
    Message = u"error uploading workflow changes (" + ExceptionMessage(error) + u")";
    result = false;
  }

  remove_if_present(upload_file);
  if (Debug) {
    vx::rename_no_replace(vx::utf16_to_utf8(debug_copy), vx::utf16_to_utf8(upload_file));
  } else {
    remove_if_present(error_file);
    for (TvxZUVBlob& blob : Blobs)
      if (!blob.OrgFile.empty() && blob.FileName != blob.OrgFile && TvxFiles::MoveFile32(blob.FileName, blob.OrgFile))
        blob.FileName = blob.OrgFile;
  }
  return result;
}

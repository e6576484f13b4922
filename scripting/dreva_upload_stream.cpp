/*
 * Opens a file as a read-only stream and sends it to a Dreva instance by HTTP PUT.
 * put_dreva_document() owns the stream for the length of the call, so the descriptor is closed on
 * return and when an exception passes through.
 */
#include "scripting/dreva_upload_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "foundation/vx_files.h"
#include "platform/classes/classes_errors.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/text/text_convert.h"

namespace vx {

DrevaUploadStream::DrevaUploadStream(const std::u16string& file_name) {
  const std::string path = utf16_to_utf8(file_name);
  // O_CLOEXEC keeps the descriptor out of programs the process starts meanwhile.
  fd_ = open_shared(path, fmOpenRead | fmShareDenyNone, O_CLOEXEC);
  if (!fd_.valid()) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
}

int64_t DrevaUploadStream::Read(void* Buffer, int64_t Count) {
  // A read may deliver fewer bytes than Count; 0 means the end of the file.
  const ssize_t got = ::read(fd_.get(), Buffer, static_cast<size_t>(Count));
  if (got < 0) throw EReadError(std::string("Stream read error. ") + std::strerror(errno));
  return got;
}

int64_t DrevaUploadStream::Write(const void*, int64_t) { return 0; }

int64_t DrevaUploadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_.get(), Offset, whence);
}

std::string put_dreva_document(const std::u16string& file_name, const std::u16string& instance_url,
                               std::vector<std::u16string> parameters, int32_t& status) {
  DrevaUploadStream file(file_name);
  // The vector is the function's own copy, so the caller's parameters do not gain the blob name.
  parameters.push_back(u"blobname=" + extract_file_name(file_name));
  const std::string url = TvxNet::BuildUrl(instance_url, u"vxprocessdocument", parameters, vxENC_Mega);
  return TvxIndy::HTTPPut(ansi_to_utf16(url), file, TvxFiles::GetMIMEType(file_name, u"text/plain"), status);
}

}  // namespace vx

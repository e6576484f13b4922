// The file a Dreva request uploads: opened for reading while others may read
// and write it (vx::open_shared with fmShareDenyNone), as the stream the HTTP
// client reads from its start. Raises EFOpenError when the file cannot be
// opened and EReadError when a read fails. One object per request.
// put_dreva_document() sends such a file to a Dreva instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/stream.h"
#include "platform/rtl/unique_fd.h"

namespace vx {

class DrevaUploadStream : public TStream {
 public:
  explicit DrevaUploadStream(const std::u16string& file_name);
  int64_t Read(void* Buffer, int64_t Count) override;
  // The stream is read only: nothing is written.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

 private:
  UniqueFd fd_;
};

// PUT of the file to "vxprocessdocument" of the Dreva instance at
// instance_url, with the parameters and then "blobname=" + the file's name,
// as the file's MIME type ("text/plain" when unknown): the answer's body,
// its status in status. Raises what the stream, the URL's encoders and the
// HTTP client raise.
std::string put_dreva_document(const std::u16string& file_name, const std::u16string& instance_url,
                               std::vector<std::u16string> parameters, int32_t& status);

}  // namespace vx

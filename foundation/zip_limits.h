// The limits of zip extraction (TvxFiles.GetFilesFromZip, GetFileFromZip, and
// the configuration import's archive reader, zip_reader.h):
// the bytes written in one call and the entries of an archive. One
// process-wide setting with generous defaults, for tests and the daemon's
// configuration. Reading and setting are internally locked.
#pragma once

#include <cstdint>

#include "platform/rtl/process_setting.h"

namespace vx {

struct ZipLimits {
  uint64_t max_extracted_bytes = uint64_t(4) << 30;  // 4 GiB per call
  uint64_t max_entries = 100000;                     // per archive
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<ZipLimits>& zip_limits_setting();

ZipLimits zip_limits();
void set_zip_limits(const ZipLimits& limits);

}  // namespace vx

// The process settings of the document conversions: the caps on what the
// mail readers and the paginator take from outside files, and how the
// office suite runs as a child process (its time limit, the folder its
// throwaway profiles and outputs go to). Read once per conversion.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/process_setting.h"

namespace vx::office {

struct OfficeLimits {
  // Bytes of one message file (EML or MSG), and of one stream inside it.
  size_t message_bytes = size_t{64} << 20;
  // Multipart levels of a MIME message and parts over the whole message.
  int32_t mime_depth = 32;
  int32_t mime_parts = 1000;
  // Entries of a compound file's directory.
  int32_t directory_entries = 65536;
  // Pages of a text laid out by the paginator.
  int32_t max_pages = 10000;
};

vx::ProcessSetting<OfficeLimits>& office_limits_setting();

struct OfficeProcessSettings {
  // How long one run of the office suite may take; its process group is
  // killed at the end of it.
  std::chrono::milliseconds time_limit{120000};
  // Where the throwaway profile and output folders are made; empty: TMPDIR,
  // else /tmp/.
  std::string temp_folder;
};

vx::ProcessSetting<OfficeProcessSettings>& office_process_setting();

// The folder the conversions make their temporary files and folders in
// (ending in "/").
std::string office_temp_parent();

}  // namespace vx::office

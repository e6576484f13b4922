// FileGetAttr and FileSetAttr (see file_attributes.h).
#include "platform/files/file_attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/file_search.h"
#include "platform/text/text_convert.h"

int32_t FileGetAttr(const std::u16string& FileName) {
  vx::FileSearchEntry entry;
  if (!vx::stat_entry(vx::utf16_to_utf8(FileName), entry)) return -1;
  return static_cast<int32_t>(entry.attributes);
}

int32_t FileSetAttr(const std::u16string& FileName, int32_t Attr) {
  const std::string path = vx::utf16_to_utf8(FileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  // Drops the file type and keeps the permission and set-id bits.
  mode_t mode = st.st_mode & 07777;
  // Setting and clearing do not mirror each other: 0664 becomes 0444 with faReadOnly, and 0444
  // becomes 0644 without it.
  if ((static_cast<uint32_t>(Attr) & vx::faReadOnly) != 0)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else
    mode |= S_IWUSR;
  // Nothing to change counts as success without a chmod, so this case does not need ownership.
  if (mode == (st.st_mode & 07777)) return 0;
  return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

// The file-level steps of the hot-folder import: see hot_folder_claim.h.
#include "daemon/hot_folder_claim.h"

#include <sys/stat.h>

#include <cerrno>

#include "daemon/hot_folder_import.h"
#include "foundation/free_name_attempts.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/status.h"
#include "platform/text/text_convert.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lower-case digits are accepted as well, although EncodeClaimId writes upper-case ones; -1 marks
// any other character.
int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

std::string os_path(const std::u16string& path) { return vx::utf16_to_utf8(path); }

}  // namespace

// stat follows a symbolic link, so the stamp describes its target. When stat fails, the stamp is
// returned as constructed, without Valid being set.
THotFolderFileStamp StampHotFolderFile(const std::u16string& FileName) {
  THotFolderFileStamp stamp;
  struct stat info {};
  if (::stat(os_path(FileName).c_str(), &info) != 0) return stamp;
  stamp.Valid = true;
  stamp.Device = info.st_dev;
  stamp.Inode = info.st_ino;
  stamp.Size = info.st_size;
  // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
  stamp.ModifiedNsecs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

// Works byte by byte, so "-" becomes "%2D" and a multi-byte character several escapes. No "-"
// survives in the result, which lets ParseClaimedFileName end the id at the first dash.
std::u16string EncodeClaimId(std::string_view Id) {
  std::u16string encoded;
  for (const char c : Id) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alnum(byte)) {
      encoded += char16_t(byte);
    } else {
      encoded += u'%';
      encoded += char16_t(kHexDigits[byte >> 4]);
      encoded += char16_t(kHexDigits[byte & 0x0F]);
    }
  }
  return encoded;
}

// The claimed name stays in the file's own folder. Id "A-1" and file "x.xml" give the prefix
// followed by "A%2D1-x.xml".
std::u16string ClaimedFileName(const std::u16string& FileName, const TIdType& Id) {
  return vx::extract_file_path(FileName) + kHotFolderClaimPrefix + EncodeClaimId(Id.view()) + u"-" +
         vx::extract_file_name(FileName);
}

// Reverses ClaimedFileName; Id and OriginalName are written only on success.
bool ParseClaimedFileName(const std::u16string& ClaimedName, std::string& Id, std::u16string& OriginalName) {
  const std::u16string name = vx::extract_file_name(ClaimedName);
  const std::u16string prefix = kHotFolderClaimPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  // The search starts behind the prefix and takes the first dash, so later dashes stay part of the
  // original name.
  const size_t dash = name.find(u'-', prefix.size());
  // Refuses a missing dash, an empty id and an empty original name.
  if (dash == std::u16string::npos || dash == prefix.size() || dash + 1 == name.size()) return false;
  std::string id;
  for (size_t i = prefix.size(); i < dash; ++i) {
    const char16_t c = name[i];
    if (c == u'%') {
      // Both hex digits must lie before the dash, so an escape cut short is refused.
      if (i + 2 >= dash) return false;
      const int high = hex_value(name[i + 1]);
      const int low = hex_value(name[i + 2]);
      if (high < 0 || low < 0) return false;
      // "%2D" gives 2 * 16 + 13 = 45, the code of "-".
      id += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c < 0x80 && is_ascii_alnum(static_cast<unsigned char>(c))) {
      id += static_cast<char>(c);
    } else {
      return false;
    }
  }
  Id = id;
  OriginalName = vx::extract_file_path(ClaimedName) + name.substr(dash + 1);
  return true;
}

// An empty result means success; otherwise it is an error text built from the code alone.
std::u16string RenameWithoutReplacing(const std::u16string& From, const std::u16string& To) {
  const vx::Status status = vx::rename_no_replace(os_path(From), os_path(To));
  if (status) return {};
  return vx::utf8_to_utf16(vx::Status::Error("", "", status.code()).ToString());
}

// The rename itself tests whether a name is free, leaving no gap between check and use. Only
// EEXIST counts as taken; the result stays empty when no rename succeeds.
std::u16string RenameToFreeName(const std::u16string& From, const std::u16string& Wanted) {
  std::u16string used;
  vx::create_at_free_name(Wanted, 1, [&](const std::u16string& candidate) {
    const vx::Status status = vx::rename_no_replace(os_path(From), os_path(candidate));
    if (status) {
      used = candidate;
      return vx::FreeNameAttempt::created;
    }
    return status.code() == EEXIST ? vx::FreeNameAttempt::taken : vx::FreeNameAttempt::failed;
  });
  return used;
}

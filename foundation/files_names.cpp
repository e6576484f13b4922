// TvxFiles: free and unique names, safe names, name parts, display forms,
// wildcard name comparison and MIME types.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "foundation/case_copy.h"
#include "foundation/constant_tables.h"
#include "foundation/files_internal.h"
#include "platform/text/trim.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_strings.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"

namespace {

using vx::free_name;

// A registry value as text, typed after the text default: Default when the
// key or value is missing or does not read.
std::u16string registry_text(HKEY root, const std::u16string& key, const std::u16string& name,
                             const std::u16string& default_value) {
  Variant fallback(default_value);
  return TvxRegistry::GetValue(root, key, name, fallback, false).to_string();
}

// The extension key of the MIME table: ASCII only (the table holds nothing else).
bool to_table_key(const std::u16string& text, std::string& key) {
  key.clear();
  for (char16_t c : text) {
    // The key is only partly filled at this point, so callers look at the result before they
    // search the table.
    if (c > 0x7F) return false;
    key += char(c);
  }
  return true;
}

}  // namespace

std::u16string vx::free_name(const std::u16string& path) {
  return TvxFiles::GetFreeFileName(path, 99999999, u"-", false, false);
}

// Tries the name itself, then base + Separator + number + extension, and returns the first one
// that FileExists does not find. It creates nothing, unlike CreateUniqueFilename. MaxRetry is the
// highest number tried, not a count of retries: with a.pdf and a-2.pdf taken, 3 gives a-3.pdf,
// while 0, 1 and 2 lead to a time stamp.
std::u16string TvxFiles::GetFreeFileName(const std::u16string& Destination, uint32_t MaxRetry,
                                         const std::u16string& Separator, bool AlwaysAddId, bool WithLeadingZero) {
  const std::u16string ext = vx::extract_file_ext(Destination);
  const std::u16string base = Destination.substr(0, Destination.size() - ext.size());
  auto candidate = [&](uint32_t n) {
    // Number 1 stands for the untouched name, so numbering starts at 2 unless AlwaysAddId asks for
    // a 1.
    if (n == 1 && !AlwaysAddId) return Destination;
    std::u16string number = vx::utf8_to_utf16(std::to_string(n));
    // Fills up to six digits, 1 to 000001; a longer number stays whole.
    if (WithLeadingZero && number.size() < 6) number.insert(0, 6 - number.size(), u'0');
    return base + Separator + number + ext;
  };
  // Each candidate is looked up once; past MaxRetry numbers, time stamps.
  uint32_t n = 1;
  std::u16string result = candidate(n);
  while (FileExists(result)) {
    if (n < MaxRetry) {
      result = candidate(++n);
      continue;
    }
    result = base + Separator + TvxDateTime::CreateTimeStampStr() + ext;
    // The pause lets the clock move on before the next round builds another stamp.
    if (FileExists(result)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result;
}

// Names a new file after the listed files whose extension is valid, for example "c, a very...,
// noext.pdf". Of Destination only the folder is used.
std::u16string TvxFiles::DetermineNewFilename(const std::u16string& Destination, TStrings& FileList,
                                              const std::u16string& ValidExtensions,
                                              const std::u16string& NewExtension, int32_t MaxFilenameLength,
                                              int32_t MaxFinalLength) {
  const std::u16string folder = vx::extract_file_path(Destination);
  const std::u16string new_ext = CheckFileExtension(NewExtension, true);
  // The comma added at the end lets the last extension be found like the others, as text plus
  // comma. " .tif, IF" becomes "TIF,IF,".
  std::u16string valid = UpperCaseCopy(ValidExtensions) + u",";
  valid.erase(std::remove_if(valid.begin(), valid.end(), [](char16_t c) { return c == u' ' || c == u'.'; }),
              valid.end());
  // Only a lone star selects everything; in "*,pdf" it is plain text.
  const bool all = valid == u"*,";

  std::vector<std::u16string> selected;
  for (int32_t i = 0; i < FileList.Count(); ++i) {
    std::u16string entry = FileList.Get(i);
    std::u16string ext = vx::extract_file_ext(entry);
    if (!ext.empty()) ext.erase(0, 1);
    // An entry without an extension searches for "," alone, which is present in every list, so it
    // is always selected.
    if (all || valid.find(UpperCaseCopy(ext) + u",") != std::u16string::npos) selected.push_back(std::move(entry));
  }
  if (selected.empty()) return free_name(folder + u"Document" + new_ext);

  std::u16string name;
  // A single file keeps its full name here; MaxFilenameLength applies only when several are
  // joined.
  if (selected.size() == 1) {
    name = TvxStrings::ReplaceW(ExtractPureFileName(selected.front()), u"  ", u" ");
  } else {
    for (size_t i = 0; i < selected.size(); ++i) {
      std::u16string piece = TvxStrings::ReplaceW(ExtractPureFileName(selected[i]), u"  ", u" ");
      // A negative limit switches the cut off and has to be tested before the cast to size_t. The
      // dots come on top of the limit: 6 turns "a very long name" into "a very...", nine
      // characters.
      if (MaxFilenameLength >= 0 && piece.size() > size_t(MaxFilenameLength))
        piece = piece.substr(0, size_t(MaxFilenameLength)) + u"...";
      if (i > 0) name += u", ";
      name += piece;
    }
  }
  if (MaxFinalLength >= 0 && name.size() > size_t(MaxFinalLength))
    name = name.substr(0, size_t(MaxFinalLength)) + u"...";
  // A cut right behind a dot would leave four dots in a row. This runs before the extension is
  // added, so the dot of the extension stays.
  name = TvxStrings::ReplaceW(name, u"....", u"...");
  return free_name(folder + name + new_ext);
}

std::u16string TvxFiles::CreateUniqueFilename(const std::u16string& TempDirectory, const std::u16string& Ext) {
  const std::u16string folder = CheckPathExt(TempDirectory);
  // "~" + up to four hexadecimal digits + ".tmp", created empty (mode 0600)
  // and exclusively: it reserves the number.
  std::mt19937 random{std::random_device{}()};
  // Starts at a random number and goes once round the 16-bit range: after FFFF the mask leads back
  // to 0, which is skipped.
  const uint32_t start = random() & 0xFFFF;
  int last_error = 0;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint32_t number = ((start + i) & 0xFFFF);
    if (number == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    std::u16string name = u"~" + vx::utf8_to_utf16(hex);
    // O_EXCL makes the check and the creation one step: if the file exists, open fails with
    // EEXIST, so two processes cannot both reserve the same number.
    int fd = ::open(vx::os_path(folder + name + u".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      // Filled on the right, and only in the returned name: number 1A3 creates "~1A3.tmp" and
      // returns "~1A30000." plus Ext. The caller has to create that file itself.
      if (name.size() < 8) name.append(8 - name.size(), u'0');
      return folder + name + u"." + Ext;
    }
    last_error = errno;
    // Only a taken number is worth another try. An error such as a missing folder would come back
    // for every number, so it ends the loop and is raised below.
    if (last_error != EEXIST) break;
  }
  throw Exception(std::string(std::strerror(last_error)));
}

// Drops the characters instead of replacing them, so a text made only of such characters gives an
// empty name.
std::u16string TvxFiles::ConvertToFileName(const std::u16string& Str) {
  std::u16string s;
  s.reserve(Str.size());
  for (char16_t c : Str) {
    if (c < 32 || c == 127 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos) continue;
    s += c;
  }
  if (s.size() > 256) {
    const std::u16string ext = vx::extract_file_ext(s);
    std::u16string pure = ExtractPureFileName(s);
    if (pure.empty()) pure = u"_";
    // Computed with a sign because the extension alone can be longer than 256. 300 "x" and ".pdf"
    // keep 252 + 4 characters. With a dot and 300 "e" the base is "_", one character is kept, and
    // the last substr cuts the extension.
    size_t keep = std::max<int64_t>(256 - int64_t(ext.size()), 1);
    s = (pure.substr(0, keep) + ext).substr(0, 256);
  }
  return s;
}

// Cuts at the last dot only: "b.tar.gz" gives "b.tar" and ".profile" gives an empty name.
std::u16string TvxFiles::ExtractPureFileName(const std::u16string& Path) {
  std::u16string name = vx::extract_file_name(Path);
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

std::u16string TvxFiles::CheckFileExtension(const std::u16string& Extension, bool ToLowercase) {
  std::u16string s(vx::trim_view(Extension));
  if (s.empty()) return s;
  if (s[0] != u'.') s.insert(0, 1, u'.');
  return ToLowercase ? LowerCaseCopy(s) : s;
}

// A text without a dot comes back whole, which lets GetValidFileTypesInList take a bare type such
// as "*" or "pdf".
std::u16string TvxFiles::GetFileExtention(const std::u16string& FilePath) {
  size_t dot = FilePath.rfind(u'.');
  return dot == std::u16string::npos ? FilePath : FilePath.substr(dot);
}

std::u16string TvxFiles::ShortPath(const std::u16string& Path, int32_t Maxlen) {
  if (int64_t(Path.size()) <= Maxlen) return Path;
  const std::u16string name = vx::extract_file_name(Path);
  // The 4 is the length of ".../". For a 10-character name and Maxlen 30 the room is 16:
  // "/home/me/" (9) fits, and "Documents/" would make 19. The name is never shortened, so a long
  // one can exceed Maxlen; the room is then negative and no folder is kept.
  const int64_t room = int64_t(Maxlen) - int64_t(name.size()) - 4;
  std::u16string kept;
  size_t from = 0;
  for (size_t p = Path.find(u'/'); p != std::u16string::npos; p = Path.find(u'/', p + 1)) {
    const size_t piece = p + 1 - from;
    if (int64_t(kept.size() + piece) >= room) break;
    kept.append(Path, from, piece);
    from = p + 1;
  }
  return kept + u".../" + name;
}

// Compares the names only; the folders on both sides are cut off first.
bool TvxFiles::EqualsFileName(const std::u16string& PathWithoutMask, const std::u16string& PathPossibleWithMask) {
  // The signs as texts: literals would pick the overload with Boolean switches.
  static const std::u16string kAnyRun = u"*", kOneCharacter = u"?";
  return TvxStrings::EqualsExW(vx::extract_file_name(PathWithoutMask), vx::extract_file_name(PathPossibleWithMask), true,
                               true, kAnyRun, kOneCharacter);
}

// The table comes first, so a registry entry cannot override it. Default is the answer when the
// registry value is missing or empty.
std::u16string TvxFiles::GetMIMEType(const std::u16string& FileName, const std::u16string& Default) {
  std::u16string ext = vx::extract_file_ext(FileName);
  if (!ext.empty()) ext.erase(0, 1);
  ext = LowerCaseCopy(ext);
  std::string key;
  if (to_table_key(ext, key))
    for (const TMimeTypeRow& row : MimeTypeTable)
      if (row.Extension == key) return vx::utf8_to_utf16(row.MimeType);
  std::u16string result = registry_text(HKEY_CLASSES_ROOT, u"." + ext, u"Content Type", Default);
  return result.empty() ? Default : result;
}

std::u16string TvxFiles::GetExtensionFromMimeType(const std::u16string& MimeType) {
  const std::u16string m = LowerCaseCopy(MimeType);
  std::string key;
  if (to_table_key(m, key))
    for (const TMimeTypeRow& row : MimeTypeTable)
      if (row.MimeType == key) {
        // The first row with this type decides, so the row order matters where several extensions
        // share a type. If that row has no extension, the search ends and the registry is asked.
        if (!row.Extension.empty()) return vx::utf8_to_utf16(row.Extension);
        break;
      }
  return registry_text(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\ContentTypes", m, u"");
}

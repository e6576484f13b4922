// TvxFiles: file lists by age in minutes or days and by date, and the
// file-type helpers (type expansion, types of a path list, pattern tests).
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/files_internal.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/last_error.h"

namespace {

// The entries of a mask path that can be files: hidden and system ones
// included, folders and volume labels not.
std::vector<vx::FileSearchEntry> file_entries(const std::u16string& mask_path) {
  std::vector<vx::FileSearchEntry> entries = vx::find_files(mask_path, vx::faAnyFile);
  std::erase_if(entries, [](const vx::FileSearchEntry& e) {
    return (e.attributes & (vx::faDirectory | vx::faVolumeID)) != 0;
  });
  return entries;
}

void sorted_without_duplicates(TStringList& list) {
  list.SetSorted(true);
  list.SetDuplicates(dupIgnore);
}

// A limit of `days` days in minutes: back to the midnight days - 1 days
// before today's (0 stays 0).
uint32_t day_limit_in_minutes(uint32_t days) {
  if (days == 0) return 0;
  uint16_t h, m, s, ms;
  DecodeTime(Now(), h, m, s, ms);
  return (days - 1) * 1440 + uint32_t(h) * 60 + m;
}

}  // namespace

uint32_t TvxFiles::GetFileListByFileAgeInMinutes(const std::u16string& Path, uint32_t Minutes, TStringList& FileList,
                                                 TFileAge FileAge, int32_t Attributes, int32_t MaxFiles) {
  uint32_t count = 0;
  try {
    sorted_without_duplicates(FileList);
    const std::u16string folder = vx::extract_file_path(Path);
    for (const vx::FileSearchEntry& e : file_entries(Path)) {
      if ((e.attributes & uint32_t(Attributes)) != 0) {
        bool qualifies = Minutes == 0;
        if (!qualifies) {
          const int64_t age = GetFileAgeInMinutes(folder + e.name);
          qualifies = FileAge == faYounger ? age <= int64_t(Minutes) : age >= int64_t(Minutes);
        }
        if (qualifies) {
          FileList.Add(folder + e.name);
          ++count;
        }
      }
      if (MaxFiles > 0 && FileList.Count() >= MaxFiles) break;
    }
  } catch (...) {
    // Errors end the listing with what was found so far; the reason stays as
    // this thread's last error (vx::last_error_text).
    vx::record_current_exception("GetFileListByFileAgeInMinutes");
  }
  return count;
}

uint32_t TvxFiles::GetFileListByFileAgeInDays(const std::u16string& Path, uint32_t Days, TStringList& FileList,
                                              TFileAge FileAge, int32_t Attributes, int32_t MaxFiles) {
  try {
    return GetFileListByFileAgeInMinutes(Path, day_limit_in_minutes(Days), FileList, FileAge, Attributes, MaxFiles);
  } catch (...) {
    // The interface answers 0 on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("GetFileListByFileAgeInDays");
    return 0;
  }
}

uint32_t TvxFiles::GetFileListByFileAgeBetweenInMinutes(const std::u16string& Path, uint32_t FromMinutes,
                                                        uint32_t ToMinutes, TStringList& FileList) {
  uint32_t count = 0;
  try {
    sorted_without_duplicates(FileList);
    const std::u16string folder = vx::extract_file_path(Path);
    for (const vx::FileSearchEntry& e : file_entries(Path)) {
      const int64_t age = GetFileAgeInMinutes(folder + e.name);
      if ((FromMinutes == 0 || age >= int64_t(FromMinutes)) && (ToMinutes == 0 || age <= int64_t(ToMinutes))) {
        FileList.Add(folder + e.name);
        ++count;
      }
    }
  } catch (...) {
    // Errors end the listing with what was found so far; the reason stays as
    // this thread's last error (vx::last_error_text).
    vx::record_current_exception("GetFileListByFileAgeBetweenInMinutes");
  }
  return count;
}

uint32_t TvxFiles::GetFileListBetweenFileAgeInDays(const std::u16string& Path, uint32_t FromDays, uint32_t ToDays,
                                                   TStringList& FileList) {
  try {
    return GetFileListByFileAgeBetweenInMinutes(Path, day_limit_in_minutes(FromDays), day_limit_in_minutes(ToDays),
                                                FileList);
  } catch (...) {
    // The interface answers 0 on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("GetFileListBetweenFileAgeInDays");
    return 0;
  }
}

uint32_t TvxFiles::GetFileListByFileAgeBetweenDate(const std::u16string& Path, TDateTime FromDate, TDateTime ToDate,
                                                   TStringList& FileList) {
  uint32_t count = 0;
  try {
    sorted_without_duplicates(FileList);
    const std::u16string folder = vx::extract_file_path(Path);
    for (const vx::FileSearchEntry& e : file_entries(Path)) {
      const TDateTime written = GetFileDateTime(folder + e.name);
      if (FromDate <= written && written <= ToDate && EqualsFileName(e.name, Path)) {
        FileList.Add(folder + e.name);
        ++count;
      }
    }
  } catch (...) {
    // Errors end the listing with what was found so far; the reason stays as
    // this thread's last error (vx::last_error_text).
    vx::record_current_exception("GetFileListByFileAgeBetweenDate");
  }
  return count;
}

// --- File types --------------------------------------------------------------

bool TvxFiles::GetFilePathesWithTypesInList(const std::u16string& AFilePath, TStrings& AllowedList,
                                            TStrings& FilePathesResult, bool IsStarReplacerAllowed) {
  (void)IsStarReplacerAllowed;  // the star is always a wildcard here
  const std::u16string ext = GetFileExtention(AFilePath);
  bool ok = true;
  bool added = false;
  for (int32_t i = 0; i < AllowedList.Count(); ++i) {
    const std::u16string type = u"." + AllowedList.Get(i);
    if (!TvxStrings::EqualsExW(type, ext, true, true, true, false)) continue;
    const std::u16string path = TvxStrings::ReplaceW(AFilePath, ext, type);
    if (path.size() >= type.size() && UpperCaseCopy(path.substr(path.size() - type.size())) == UpperCaseCopy(type)) {
      FilePathesResult.Add(path);
      added = true;
    } else {
      ok = false;
    }
  }
  return ok && added;
}

bool TvxFiles::GetValidFileTypesInList(const std::u16string& AFileName, TStrings& AllowedList,
                                       TStrings& IncludedFileTypes, bool IsStarReplacerAllowed) {
  const std::u16string ext = GetFileExtention(AFileName);
  const bool all = IsStarReplacerAllowed && vx::trim_view(ext) == u"*";
  bool added = false;
  for (int32_t i = 0; i < AllowedList.Count(); ++i) {
    const std::u16string entry = AllowedList.Get(i);
    if (all || TvxStrings::EqualsW(ext, entry, true, true)) {
      IncludedFileTypes.Add(entry);
      added = true;
    }
  }
  return added;
}

int32_t TvxFiles::GetFileTypesFromPathList(TStrings& PathList, TStringList& ResultList) {
  ResultList.SetDuplicates(dupIgnore);
  for (int32_t i = 0; i < PathList.Count(); ++i) ResultList.Add(GetFileExtention(PathList.Get(i)));
  return ResultList.Count();
}

bool TvxFiles::FileTypeExists(TStrings& FileList) {
  for (int32_t i = 0; i < FileList.Count(); ++i)
    if (!vx::find_files(FileList.Get(i), vx::faAnyFile, true).empty()) return true;
  return false;
}

bool TvxFiles::FileTypeExists(const std::u16string& Path, TStrings& FileNameList) {
  for (int32_t i = 0; i < FileNameList.Count(); ++i)
    if (!vx::find_files(Path + FileNameList.Get(i), vx::faAnyFile, true).empty()) return true;
  return false;
}

// The common script library's file routines: whole files as 8-bit text,
// tests, creation, renaming, copying, moving and deleting of files and
// folders, file names, sizes, ages, attributes and digests, the file and
// folder lists, INI values, zip archives and icon thumbnails.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "foundation/profile_text.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "imaging/vx_graphics.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/last_error.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/crc.h"
#include "scripting/common_script_args.h"
#include "scripting/common_script_handlers.h"

namespace vx::common_script {

namespace {

void ret_count(Ctx& c, uint32_t count) { ret(c, Variant(static_cast<int32_t>(count))); }
std::string os(const std::u16string& path) { return vx::utf16_to_utf8(path); }

// A single file copied or moved to `destination`; a destination without a
// file-name part (a folder path) takes the source's name.
bool copy_or_move_one(const std::u16string& source, std::u16string destination, bool move) {
  if (vx::trim_view(vx::extract_file_name(destination)).empty())
    destination = vx::extract_file_path(destination) + vx::extract_file_name(source);
  return move ? TvxFiles::MoveFile32(source, destination) : TvxFiles::CopyFile32(source, destination);
}

// Copies or moves (argument 1 a file or a mask with "*", argument 2 the
// destination, argument 3 the sub-folders of a mask): 1 or 0 for a file,
// the number of files for a mask.
void copy_or_move(Ctx& c, bool move) {
  const std::u16string source = text(c, 0), destination = text(c, 1);
  if (source.find(u'*') == std::u16string::npos) return ret_count(c, copy_or_move_one(source, destination, move));
  const bool sub_folders = c.GetInputArgAsBoolean(2);
  ret_count(c, move ? TvxFiles::MoveFile32(source, destination, sub_folders, false, false)
                    : TvxFiles::CopyFile32(source, destination, sub_folders));
}

// Fills a list by `fill`, then hands argument 4 back (Empty, or the sorted
// names as an array of UTF-16 texts from 0) and returns the number of names;
// both also when `fill` raises, whose error then ends the call.
template <class Fill>
void list_into_argument(Ctx& c, Fill fill) {
  c.SetInputArg(3, Variant());
  TStringList list;
  auto hand_back = [&] {
    Variant names;
    if (list.Count() > 0) {
      list.Sort();
      std::vector<Variant> items;
      items.reserve(static_cast<size_t>(list.Count()));
      for (int32_t i = 0; i < list.Count(); ++i) items.emplace_back(list[i]);
      names = Variant::FromArray(std::move(items), 0);
    }
    c.SetInputArg(3, std::move(names));
    ret(c, Variant(list.Count()));
  };
  try {
    fill(list);
  } catch (...) {
    hand_back();
    throw;
  }
  hand_back();
}

}  // namespace

void ReadFileToString(Ctx& c) {
  std::string data;
  TvxFiles::LoadFileToString(text(c, 0), data);  // what was read, also when reading failed
  ret(c, Variant(std::move(data)));
}

void SaveStringToFile(Ctx& c) {
  std::string data = c.GetInputArgAsAnsiString(1);
  ret(c, Variant(TvxFiles::SaveStringToFile(text(c, 0), data, false, false, "")));
}

// The digest goes along without the check: appending to a file that held
// data could never match it.
void SaveStringToFile2(Ctx& c) {
  std::string data = c.GetInputArgAsAnsiString(1);
  const std::string digest = TvxMD5::GetMD5FromString(data);
  ret(c, Variant(TvxFiles::SaveStringToFile(text(c, 0), data, c.GetInputArgAsBoolean(2), false, digest)));
}

void FileExists(Ctx& c) { ret(c, Variant(TvxFiles::FileExists(text(c, 0)))); }
void PathExists(Ctx& c) { ret(c, Variant(TvxFiles::PathExists(text(c, 0)))); }
void CreatePath(Ctx& c) { ret(c, Variant(TvxFiles::CreatePath(text(c, 0), true))); }
void DeletePath(Ctx& c) { ret(c, Variant(TvxFiles::DeletePath(text(c, 0), true))); }
void RenameFile(Ctx& c) { ret(c, Variant(TvxFiles::MoveFile32(text(c, 0), text(c, 1)))); }
void CreateFile(Ctx& c) { ret(c, Variant(TvxFiles::CreateBlankFile(text(c, 0)))); }

void DeleteFile(Ctx& c) {
  const std::u16string mask = text(c, 0);
  const auto minutes = static_cast<uint32_t>(c.GetInputArgAsInteger(1));
  ret_count(c, TvxFiles::DeleteFile32(mask, minutes, c.GetInputArgAsBoolean(2), false));
}

void CopyFile(Ctx& c) { copy_or_move(c, false); }
void MoveFile(Ctx& c) { copy_or_move(c, true); }

void ExtractFilePath(Ctx& c) { ret(c, Variant(vx::extract_file_path(text(c, 0)))); }
void ExtractFileName(Ctx& c) { ret(c, Variant(vx::extract_file_name(text(c, 0)))); }
void ExtractFileExt(Ctx& c) { ret(c, Variant(vx::extract_file_ext(text(c, 0)))); }

void ReadIni(Ctx& c) {
  const std::u16string file = text(c, 0), section = text(c, 1), key = text(c, 2), fallback = text(c, 3);
  ret(c, Variant(vx::find_profile_value(vx::read_profile_file(os(file)), section, key).value_or(fallback)));
}

void WriteIni(Ctx& c) {
  bool written = false;
  try {
    written = vx::write_profile_value(os(text(c, 0)), text(c, 1), text(c, 2), text(c, 3));
  } catch (...) {
    vx::record_current_exception("WriteIni");
    written = false;
  }
  ret(c, Variant(written));
}

void GenerateFileHash(Ctx& c) {
  ret(c, Variant(TvxMD5::GetMD5FromFile(text(c, 0), vx::fmOpenRead | vx::fmShareDenyWrite)));
}

// An unsigned 32-bit value (varLongWord), whatever the declared kind says.
void GenerateFileCRC(Ctx& c) { ret(c, Variant(TvxCRC::GetFromFile(text(c, 0)))); }

void CheckPathExt(Ctx& c) { ret(c, Variant(TvxFiles::CheckPathExt(text(c, 0)))); }

void CompareFile(Ctx& c) {
  bool equal = false;
  try {
    equal = TvxFiles::CompareFile(text(c, 0), text(c, 1));
  } catch (...) {
    vx::record_current_exception("CompareFile");  // a missing or locked file
    equal = false;
  }
  ret(c, Variant(equal));
}

void GetFileAgeInMinutes(Ctx& c) {
  int64_t minutes = -1;
  try {
    minutes = TvxFiles::GetFileAgeInMinutes(text(c, 0));
  } catch (...) {
    vx::record_current_exception("GetFileAgeInMinutes");
    minutes = -1;
  }
  ret(c, Variant(minutes));
}

void FileInUse(Ctx& c) {
  bool in_use = true;
  try {
    in_use = TvxFiles::FileIsInUse(text(c, 0));
  } catch (...) {
    vx::record_current_exception("FileInUse");
    in_use = true;
  }
  ret(c, Variant(in_use));
}

void GetFreeFileName(Ctx& c) {
  ret(c, Variant(TvxFiles::GetFreeFileName(text(c, 0), 99999999, text(c, 1), false, false)));
}

// The icon thumbnail of a file: no frame, black frame colour, white
// background, argument 3 as width and height.
void GetJpegIconFromFile(Ctx& c) {
  const std::u16string file = text(c, 0), destination = text(c, 1);
  const int32_t size = c.GetInputArgAsInteger(2);
  const bool centered = c.GetInputArgAsBoolean(3);
  ret(c, Variant(TvxGraphics::GetJpegIconFromFile(file, destination, false, clBlack, clWhite, size, size, centered)));
}

// Only the read-only bit has a meaning here: it clears or sets the owner
// write bit. 0, or the errno of the failed call (ENOENT 2 for a missing file,
// as the Windows code).
void SetFileAttribute(Ctx& c) {
  const std::string path = os(text(c, 0));
  const bool read_only = (c.GetInputArgAsInteger(1) & vx::faReadOnly) != 0;
  struct stat st {};
  int32_t error = 0;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
  } else {
    const mode_t mode = read_only ? (st.st_mode & 07777 & ~S_IWUSR) : ((st.st_mode & 07777) | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0) error = errno;
  }
  ret(c, Variant(error));
}

// The mapped attribute bits (file_search.h), -1 when there is no such file.
void GetFileAttribute(Ctx& c) {
  const std::u16string path = text(c, 0);
  vx::FileSearchEntry entry;
  if (path.empty() || !vx::stat_entry(os(path), entry)) return ret(c, Variant(int32_t{-1}));
  std::u16string name = path.back() == u'/' ? vx::extract_file_name(path.substr(0, path.size() - 1))
                                            : vx::extract_file_name(path);
  if (!name.empty() && name[0] == u'.' && name != u"." && name != u"..") entry.attributes |= vx::faHidden;
  ret(c, Variant(static_cast<int32_t>(entry.attributes)));
}

void GetFileSize(Ctx& c) { ret(c, Variant(TvxFiles::GetSizeOfFile(text(c, 0)))); }

void AddFileToZip(Ctx& c) { ret(c, Variant(TvxFiles::AddFileToZip(text(c, 0), text(c, 1), ""))); }

// With minutes other than 0 only the selectors 0 (younger) and 1 (older)
// select anything.
void GetFileList(Ctx& c) {
  list_into_argument(c, [&c](TStringList& list) {
    const std::u16string mask = text(c, 0);
    const auto minutes = static_cast<uint32_t>(c.GetInputArgAsInteger(1));
    const int32_t selector = c.GetInputArg(2).to_int32();
    if (minutes != 0 && selector != 0 && selector != 1) return;
    TvxFiles::GetFileListByFileAgeInMinutes(mask, minutes, list, selector == 1 ? faOlder : faYounger,
                                            vx::faAnyFile, 0);
  });
}

void GetPathList(Ctx& c) {
  list_into_argument(c, [&c](TStringList& list) {
    TvxFiles::GetPathList(text(c, 0), list, c.GetInputArgAsBoolean(1), c.GetInputArgAsBoolean(2));
  });
}

}  // namespace vx::common_script

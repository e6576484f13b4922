// Script binding of TvxFiles: every public class method, one line each;
// date-time results go back as dates.
#include "foundation/vx_files.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using S = const std::u16string&;

// Maps script names to the functions of TvxFiles and puts the resulting class into a script
// engine. The binding function fills a ClassBinder with name and function pairs, and the
// registration function turns it into one table that serves every engine passed in. An overloaded
// function is entered once per overload under the same script name, with a cast to the exact
// signature, because its bare address would be ambiguous. ResultIsDate marks the Method just
// before it in the chain, so a new entry must not come between the two. No constructor is bound
// here: the functions are static and need no object.
void bind_files(ClassBinder<TvxFiles>& c) {
  // Existence and folders.
  c.Method(u"FileExists", &TvxFiles::FileExists)
      .Method(u"FileIsInUse", &TvxFiles::FileIsInUse)
      .Method(u"PathExists", &TvxFiles::PathExists)
      .Method(u"CheckPathExt", &TvxFiles::CheckPathExt)
      .Method(u"ErasePathExt", &TvxFiles::ErasePathExt)
      .Method(u"CreatePath", &TvxFiles::CreatePath)
      .Method(u"DeletePath", &TvxFiles::DeletePath)
      .Method(u"DirectoryIsEmpty", &TvxFiles::DirectoryIsEmpty)
      .Method(u"DeleteDirectoryIsEmpty", &TvxFiles::DeleteDirectoryIsEmpty)
      .Method(u"GetPathList", &TvxFiles::GetPathList)
      .Method(u"GetFlatPathList", &TvxFiles::GetFlatPathList)
      .Method(u"GetSubDirs", &TvxFiles::GetSubDirs)
      .Method(u"GetTempPath", &TvxFiles::GetTempPath)
      .Method(u"GetUserTempPath", &TvxFiles::GetUserTempPath)
      .Method(u"GetWinPath", &TvxFiles::GetWinPath)
      .Method(u"GetSpecialFolder", &TvxFiles::GetSpecialFolder)
      .Method(u"GetShortDOSPath", &TvxFiles::GetShortDOSPath);

  // Sizes.
  c.Method(u"GetSizeOfFile", &TvxFiles::GetSizeOfFile)
      .Method(u"GetFileSize", &TvxFiles::GetFileSize)
      .Method(u"GetFileSizeEx", &TvxFiles::GetFileSizeEx)
      .Method(u"GetFreeDiskSpace", &TvxFiles::GetFreeDiskSpace)
      .Method(u"ByteToKb", &TvxFiles::ByteToKb)
      .Method(u"ByteToMb", &TvxFiles::ByteToMb)
      .Method(u"ByteToGb", &TvxFiles::ByteToGb)
      .Method(u"ByteToStr", &TvxFiles::ByteToStr);

  // Dates, owner and locks.
  c.Method(u"GetFileCreationDate", &TvxFiles::GetFileCreationDate)
      .ResultIsDate()
      .Method(u"GetFileChangeDate", &TvxFiles::GetFileChangeDate)
      .ResultIsDate()
      .Method(u"GetCreationTimeOfFile", &TvxFiles::GetCreationTimeOfFile)
      .ResultIsDate()
      .Method(u"GetFileDateTime", &TvxFiles::GetFileDateTime)
      .ResultIsDate()
      .Method(u"GetFileAgeInMinutes", &TvxFiles::GetFileAgeInMinutes)
      .Method(u"SetFileTimesHelper", &TvxFiles::SetFileTimesHelper)
      .Method(u"SetFileLastWriteDate", &TvxFiles::SetFileLastWriteDate)
      .Method(u"SetFileLastAccessDate", &TvxFiles::SetFileLastAccessDate)
      .Method(u"SetFileCreationDate", &TvxFiles::SetFileCreationDate)
      .Method(u"SetFileDate", &TvxFiles::SetFileDate)
      .Method(u"TouchFile", &TvxFiles::TouchFile)
      .Method(u"CopyFileDateAttribute", &TvxFiles::CopyFileDateAttribute)
      .Method(u"CopyFileAllDateAttribute", &TvxFiles::CopyFileAllDateAttribute)
      .Method(u"GetFileOwner", &TvxFiles::GetFileOwner)
      .Method(u"CreateFileLock", &TvxFiles::CreateFileLock)
      .Method(u"ReleaseFileLock", &TvxFiles::ReleaseFileLock);

  // Names.
  c.Method(u"GetFreeFileName", &TvxFiles::GetFreeFileName)
      .Method(u"DetermineNewFilename", &TvxFiles::DetermineNewFilename)
      .Method(u"CreateUniqueFilename", &TvxFiles::CreateUniqueFilename)
      .Method(u"ConvertToFileName", &TvxFiles::ConvertToFileName)
      .Method(u"ExtractPureFileName", &TvxFiles::ExtractPureFileName)
      .Method(u"CheckFileExtension", &TvxFiles::CheckFileExtension)
      .Method(u"GetFileExtention", &TvxFiles::GetFileExtention)
      .Method(u"ShortPath", &TvxFiles::ShortPath)
      .Method(u"EqualsFileName", &TvxFiles::EqualsFileName)
      .Method(u"GetMIMEType", &TvxFiles::GetMIMEType)
      .Method(u"GetExtensionFromMimeType", &TvxFiles::GetExtensionFromMimeType);

  // Contents.
  c.Method(u"LoadFileToString", static_cast<bool (*)(S, std::string&)>(&TvxFiles::LoadFileToString))
      .Method(u"LoadFileToString", static_cast<bool (*)(S, std::string&, uint16_t)>(&TvxFiles::LoadFileToString))
      .Method(u"LoadFileToString", static_cast<bool (*)(S, std::string&, int32_t)>(&TvxFiles::LoadFileToString))
      .Method(u"SaveStringToFile", &TvxFiles::SaveStringToFile)
      .Method(u"MergeFiles", &TvxFiles::MergeFiles)
      .Method(u"CompareFile", static_cast<bool (*)(S, S)>(&TvxFiles::CompareFile))
      .Method(u"CompareFile", static_cast<bool (*)(S, S, bool, bool, bool)>(&TvxFiles::CompareFile))
      .Method(u"CreateBlankFile", &TvxFiles::CreateBlankFile)
      .Method(u"WipeFile", &TvxFiles::WipeFile)
      .Method(u"SecureDeleteFiles", &TvxFiles::SecureDeleteFiles);

  // Listings.
  c.Method(u"GetFileListByFileAgeInMinutes", &TvxFiles::GetFileListByFileAgeInMinutes)
      .Method(u"GetFileListByFileAgeInDays", &TvxFiles::GetFileListByFileAgeInDays)
      .Method(u"GetFileListByFileAgeBetweenInMinutes", &TvxFiles::GetFileListByFileAgeBetweenInMinutes)
      .Method(u"GetFileListBetweenFileAgeInDays", &TvxFiles::GetFileListBetweenFileAgeInDays)
      .Method(u"GetFileListByFileAgeBetweenDate", &TvxFiles::GetFileListByFileAgeBetweenDate)
      .Method(u"GetFilePathesWithTypesInList", &TvxFiles::GetFilePathesWithTypesInList)
      .Method(u"GetValidFileTypesInList", &TvxFiles::GetValidFileTypesInList)
      .Method(u"GetFileTypesFromPathList", &TvxFiles::GetFileTypesFromPathList)
      .Method(u"FileTypeExists", static_cast<bool (*)(TStrings&)>(&TvxFiles::FileTypeExists))
      .Method(u"FileTypeExists", static_cast<bool (*)(S, TStrings&)>(&TvxFiles::FileTypeExists));

  // Archives.
  c.Method(u"AddFileToZip", &TvxFiles::AddFileToZip)
      .Method(u"AddFilesToZip", &TvxFiles::AddFilesToZip)
      .Method(u"GetFileFromZip", &TvxFiles::GetFileFromZip)
      .Method(u"GetFilesFromZip", &TvxFiles::GetFilesFromZip);

  // Copies, moves and deletions.
  c.Method(u"MoveFile32", static_cast<bool (*)(S, S)>(&TvxFiles::MoveFile32))
      .Method(u"MoveFile32", static_cast<uint32_t (*)(S, S, bool, bool, bool)>(&TvxFiles::MoveFile32))
      .Method(u"ForceMoveFile32", static_cast<bool (*)(S, S)>(&TvxFiles::ForceMoveFile32))
      .Method(u"ForceMoveFile32", static_cast<std::u16string (*)(S, S, TvxEXISTS_MODE)>(&TvxFiles::ForceMoveFile32))
      .Method(u"CopyFile32", static_cast<bool (*)(S, S)>(&TvxFiles::CopyFile32))
      .Method(u"CopyFile32", static_cast<bool (*)(S, S, uint32_t)>(&TvxFiles::CopyFile32))
      .Method(u"CopyFile32", static_cast<bool (*)(S, S, TvxEXISTS_MODE)>(&TvxFiles::CopyFile32))
      .Method(u"CopyFile32", static_cast<uint32_t (*)(S, S, bool)>(&TvxFiles::CopyFile32))
      .Method(u"StreamCopyFile", &TvxFiles::StreamCopyFile)
      .Method(u"StreamCopyFileKeepingPath", &TvxFiles::StreamCopyFileKeepingPath)
      .Method(u"CopyFileKeepingPath32", &TvxFiles::CopyFileKeepingPath32)
      .Method(u"SyncCopyFile32", &TvxFiles::SyncCopyFile32)
      .Method(u"DeleteFile32", &TvxFiles::DeleteFile32)
      .Method(u"ForceDeleteFile", &TvxFiles::ForceDeleteFile)
      .Method(u"MoveFileToRecycleBin", &TvxFiles::MoveFileToRecycleBin)
      .Method(u"CopyFileWithUniqueFileName", &TvxFiles::CopyFileWithUniqueFileName)
      .Method(u"MoveFileWithUniqueFileName", &TvxFiles::MoveFileWithUniqueFileName)
      .Method(u"MoveAndGetFileWithUniqueFileName", &TvxFiles::MoveAndGetFileWithUniqueFileName)
      .Method(u"BuildPathStr", &TvxFiles::BuildPathStr);
}

}  // namespace

// Makes the class known to one engine, and has to be called for each engine whose scripts use
// TvxFiles. The work falls into two parts with different lifetimes: building the table, which
// happens once in the process, and defining it, which happens on each call. With two engines, the
// first call builds and defines, and the second goes straight to defining. The binding function
// gets no engine argument, so what it enters cannot depend on which engine came first; anything
// meant for a single engine has to be done outside the table.
void RegisterTvxFilesClass(Engine& engine) {
  // A local static is initialised when control first reaches it, and the language makes other
  // threads wait until that is finished. If building throws, the static counts as uninitialised
  // and the next call tries again. The table holds several entries with the same name, and the
  // number of arguments does not always tell them apart: of the four CopyFile32 overloads, three
  // take three arguments and differ only in the last one, which is uint32_t, TvxEXISTS_MODE or
  // bool. A change to such a signature in the class must be repeated in its cast, or this file no
  // longer compiles.
  static const auto table = MakeClassTable<TvxFiles>(u"TvxFiles", {}, bind_files);
  // This stands outside the static's initialiser on purpose of order: the table must be complete
  // first, and the step must run again for every engine. Moved into the initialiser, it would
  // reach the first engine only, and later ones would lack the class. All engines share the same
  // table object, which lives until the statics are destroyed at program exit.
  table->DefineIn(engine);
}

// TvxFiles: the system's file-system toolkit, class methods only, no state:
// files and folders (files_folders.cpp), file names (files_names.cpp),
// whole-file contents (files_contents.cpp), file lists (files_lists.cpp),
// zip archives (files_zip.cpp), copy, move and delete (files_copy.cpp); and
// TvxWin32.GetWindowsDirectory.
// Published to scripts, so names, parameter names and order are an interface.
// Paths use "/" and folder paths end with "/"; see "Files and folders" in
// docs/architecture.md for how Windows notions map to Linux.
// Stateless; safe on any thread. Lists passed in are changed only as stated.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"

// What a copy or move does when its destination exists; each operation
// states its own rule.
#define VX_MEMBERS_TvxEXISTS_MODE(X) \
  X(IF_SAME_DO_NOTHING) X(OVERWRITE) X(UNIQE_FILENAME) X(IF_NOT_SAME_USE_UNIQUE_FILE_NAME)
VX_ENUM(TvxEXISTS_MODE, VX_MEMBERS_TvxEXISTS_MODE)

// A file handle as the scripts see it: a native unsigned integer.
using THandle = uintptr_t;
inline constexpr THandle INVALID_HANDLE_VALUE = ~THandle(0);

class TvxFiles {
 public:
  TvxFiles() = delete;

  // --- Files and folders (files_folders.cpp) ---

  // A plain file (not hidden, not a folder) matches Path; wildcards allowed
  // in the last component ("*.pdf" matches a.PDF).
  static bool FileExists(const std::u16string& Path);
  // True when FileExists and the file is read-only (no owner write bit,
  // also for root), cannot be opened for reading and writing, or another
  // process holds it open or locked.
  static bool FileIsInUse(const std::u16string& FileName);
  // The folder part of Path exists as a folder (links followed).
  static bool PathExists(const std::u16string& Path);
  // Trimmed; "/" appended unless empty or already there.
  static std::u16string CheckPathExt(const std::u16string& Path);
  // Trimmed; one trailing "/" removed.
  static std::u16string ErasePathExt(const std::u16string& Path);

  // Creates every level of the folder part of Path; true when the last level
  // was created now (or, with CheckExistence, already exists).
  static bool CreatePath(const std::u16string& Path, bool CheckExistence);
  // Removes the folder part of Path (with Recursive: and every empty
  // sub-folder, deepest first). Files are never deleted; true when every
  // removal succeeded.
  static bool DeletePath(const std::u16string& Path, bool Recursive);
  // True for an existing folder without any entry (hidden ones count).
  static bool DirectoryIsEmpty(const std::u16string& Path);
  static bool DeleteDirectoryIsEmpty(const std::u16string& Path);
  // Folder paths below the folder part of Root, each followed by its own
  // sub-folders, depth first; entries PathList already holds are skipped.
  static bool GetPathList(const std::u16string& Root, TStrings& PathList, bool AddRoot, bool Recursive);
  // Bare names of the folders directly below Root.
  static bool GetFlatPathList(const std::u16string& Root, TStrings& PathList);
  // Sub-folders of SSearchPath breadth by level: all children first, then
  // what lies below each. IgnorePathes may be null. True when ResultList
  // holds anything afterwards.
  static bool GetSubDirs(const std::u16string& SSearchPath, TStrings& ResultList, TStrings* IgnorePathes,
                         bool Recusive, bool AddRoot);

  // $TMPDIR or /tmp/, ending with "/".
  static std::u16string GetTempPath();
  // TvxTools::GetSpecialFolderPath(28) (the local application-data folder)
  // followed by "Temp/"; "Temp/" alone when that folder is unknown.
  static std::u16string GetUserTempPath();
  // The Windows folder: /etc/ (see TvxWin32::GetWindowsDirectory).
  static std::u16string GetWinPath(bool UserSpecific);
  // The XDG folder for a shell folder number (CSIDL); empty when there is
  // none. No "/" appended.
  static std::u16string GetSpecialFolder(int32_t Folder);
  // Linux has no short names: the path itself when it exists; raises
  // "unable to determine short path name from <name>" otherwise.
  static std::u16string GetShortDOSPath(const std::u16string& SLongName);

  static int64_t GetSizeOfFile(const std::u16string& Name);    // 0 when not found
  static int64_t GetFileSize(const std::u16string& SzFile);    // 0 unless FileExists
  static int64_t GetFileSizeEx(const std::u16string& SzFile);  // -1 when not found
  // Free bytes for the caller on the file system of an absolute path (or of
  // its nearest existing folder); -1 for anything else (drive letters, UNC
  // names, the empty text). InMB divides by 1048576, rounding down.
  static int64_t GetFreeDiskSpace(const std::u16string& Path, bool InMB);
  static std::string ByteToKb(int64_t B);
  static std::string ByteToMb(int64_t B);
  static std::string ByteToGb(int64_t B);
  // "1GB 2MB 3KB 4Bytes", "3KB 4Byte", "5Byte".
  static std::u16string ByteToStr(int64_t B);

  // Local date-times. The Creation/Change readers raise "FileTime Convert
  // Error" when nothing matches; the others give 0.
  static TDateTime GetFileCreationDate(const std::u16string& Fname);
  static TDateTime GetFileChangeDate(const std::u16string& Fname);
  static TDateTime GetCreationTimeOfFile(const std::u16string& AFileName);
  static TDateTime GetFileDateTime(const std::u16string& FileName);  // 2-second precision
  static int64_t GetFileAgeInMinutes(const std::u16string& FileName);
  // Sets one time of a file or folder; ftCreation cannot be set on Linux
  // (false).
  static bool SetFileTimesHelper(const std::u16string& FileName, TDateTime DateTime, TFileTimes Times);
  static bool SetFileLastWriteDate(const std::u16string& FileName, TDateTime DateTime);
  static bool SetFileLastAccessDate(const std::u16string& FileName, TDateTime DateTime);
  static bool SetFileCreationDate(const std::u16string& FileName, TDateTime DateTime);
  // Last-write time in 2-second precision (years 1980 to 2107).
  static bool SetFileDate(const std::u16string& FileName, TDateTime NewDate);
  static bool TouchFile(const std::u16string& FileName);
  static bool CopyFileDateAttribute(const std::u16string& SourceFilePath, const std::u16string& DestinationFilePath);
  static bool CopyFileAllDateAttribute(const std::u16string& SourceFilePath,
                                       const std::u16string& DestinationFilePath);

  // Owner's account name and, as its domain, the host name.
  static bool GetFileOwner(const std::u16string& FileName, std::u16string& Domain, std::u16string& Username);
  // Opens an existing file exclusively (no other opener of ours gets it)
  // and returns its handle; INVALID_HANDLE_VALUE on failure.
  static THandle CreateFileLock(const std::u16string& FileName);
  static bool ReleaseFileLock(THandle Handle);

  // --- File names (files_names.cpp) ---

  // Destination when free, else base + Separator + n + extension for n = 2,
  // 3, ... up to MaxRetry, else a 17-digit local time stamp in place of n.
  static std::u16string GetFreeFileName(const std::u16string& Destination, uint32_t MaxRetry,
                                        const std::u16string& Separator, bool AlwaysAddId, bool WithLeadingZero);
  static std::u16string DetermineNewFilename(const std::u16string& Destination, TStrings& FileList,
                                             const std::u16string& ValidExtensions, const std::u16string& NewExtension,
                                             int32_t MaxFilenameLength, int32_t MaxFinalLength);
  // Reserves "~XXXX.tmp" in TempDirectory (mode 0600) and returns the
  // unused name "~XXXX000.<Ext>" beside it; raises the system error text.
  static std::u16string CreateUniqueFilename(const std::u16string& TempDirectory, const std::u16string& Ext);
  static std::u16string ConvertToFileName(const std::u16string& Str);
  static std::u16string ExtractPureFileName(const std::u16string& Path);
  static std::u16string CheckFileExtension(const std::u16string& Extension, bool ToLowercase);
  static std::u16string GetFileExtention(const std::u16string& FilePath);
  static std::u16string ShortPath(const std::u16string& Path, int32_t Maxlen);
  static bool EqualsFileName(const std::u16string& PathWithoutMask, const std::u16string& PathPossibleWithMask);
  static std::u16string GetMIMEType(const std::u16string& FileName, const std::u16string& Default);
  static std::u16string GetExtensionFromMimeType(const std::u16string& MimeType);

  // --- Whole-file contents (files_contents.cpp) ---
  // None of these raise except MergeFiles and CompareFile.

  // The third argument picks the overload by its C++ type: a uint16_t is
  // the access mode word (uint16_t(64): read, others may read and write),
  // an int is a maximum size. A plain literal 64, and vx::fm... constants
  // joined with "|" (which makes an int), read at most 64 bytes; write
  // uint16_t(...) around an access mode. The script-facing signatures keep
  // both forms, so no overload can be deleted here.
  static bool LoadFileToString(const std::u16string& FileName, std::string& Data);
  static bool LoadFileToString(const std::u16string& FileName, std::string& Data, uint16_t AccessMode);
  static bool LoadFileToString(const std::u16string& FileName, std::string& Data, int32_t MaxSize);
  // Writes (or appends) Data; with MD5Check the digest of the whole file
  // must equal MD5 exactly (upper-case digits).
  static bool SaveStringToFile(const std::u16string& FileName, std::string& Data, bool Append, bool MD5Check,
                               const std::string& MD5);
  // Appends the bytes of FirstFileName to SecondFileName; false when one is
  // missing.
  static bool MergeFiles(const std::u16string& FirstFileName, const std::u16string& SecondFileName);
  static bool CompareFile(const std::u16string& FileOne, const std::u16string& FileTwo);
  static bool CompareFile(const std::u16string& FileOne, const std::u16string& FileTwo, bool CheckFileExistsOne,
                          bool CheckFileExistsTwo, bool CompareFileName);
  static bool CreateBlankFile(const std::u16string& Filename);
  // Overwrites the file (7 passes when RewrittenTimes < 1), renames it
  // RenameTimes times inside its own folder, empties and deletes it.
  static bool WipeFile(const std::u16string& SzFilename, int32_t RewrittenTimes, int32_t RenameTimes);
  static void SecureDeleteFiles(const std::u16string& APath, const std::u16string& AFindMask, bool AWithSub,
                                int32_t RewrittenTimes, int32_t RenameTimes);

  // --- File lists (files_lists.cpp) ---
  // Path is a mask path ("/in/*.xml"); entries are added as its folder part
  // + name. The age and date lists switch FileList to sorted with
  // duplicates ignored, never clear it, and count every qualifying entry.
  // Ages are GetFileAgeInMinutes; a day limit of d days ends at the
  // midnight d - 1 days before today's; 0 minutes or days means no limit.

  static uint32_t GetFileListByFileAgeInMinutes(const std::u16string& Path, uint32_t Minutes, TStringList& FileList,
                                                TFileAge FileAge, int32_t Attributes, int32_t MaxFiles);
  static uint32_t GetFileListByFileAgeInDays(const std::u16string& Path, uint32_t Days, TStringList& FileList,
                                             TFileAge FileAge, int32_t Attributes, int32_t MaxFiles);
  static uint32_t GetFileListByFileAgeBetweenInMinutes(const std::u16string& Path, uint32_t FromMinutes,
                                                       uint32_t ToMinutes, TStringList& FileList);
  static uint32_t GetFileListBetweenFileAgeInDays(const std::u16string& Path, uint32_t FromDays, uint32_t ToDays,
                                                  TStringList& FileList);
  // Last-write time (2-second precision) within FromDate..ToDate; the name
  // itself must match the mask.
  static uint32_t GetFileListByFileAgeBetweenDate(const std::u16string& Path, TDateTime FromDate, TDateTime ToDate,
                                                  TStringList& FileList);
  // One path per allowed type (pdf, tif: no dot) that the extension of
  // AFilePath ("*" a wildcard) stands for.
  static bool GetFilePathesWithTypesInList(const std::u16string& AFilePath, TStrings& AllowedList,
                                           TStrings& FilePathesResult, bool IsStarReplacerAllowed);
  // The entries of AllowedList equal to the extension of AFileName (all of
  // them for "*" with IsStarReplacerAllowed).
  static bool GetValidFileTypesInList(const std::u16string& AFileName, TStrings& AllowedList,
                                      TStrings& IncludedFileTypes, bool IsStarReplacerAllowed);
  // Adds the extension of every path (duplicates ignored); the count of
  // ResultList afterwards.
  static int32_t GetFileTypesFromPathList(TStrings& PathList, TStringList& ResultList);
  // True when any pattern finds an entry.
  static bool FileTypeExists(TStrings& FileList);
  static bool FileTypeExists(const std::u16string& Path, TStrings& FileNameList);

  // --- Zip archives (files_zip.cpp) ---
  // Entries are named by the file-name part of what is added. None of these
  // raise; false when any step failed. Extraction refuses archives whose
  // entry names leave the target folder and stops at the limits of
  // vx::zip_limits() (foundation/zip_limits.h).

  // Adds Data (when it has a byte) or else the content of InFile; false
  // without touching the archive when both are missing or blank.
  static bool AddFileToZip(const std::u16string& InFile, const std::u16string& ZipFile, const std::string& Data);
  static bool AddFilesToZip(TStrings& InFiles, const std::u16string& ZipFile);
  // The first entry, whatever its name, to Outfile.
  static bool GetFileFromZip(const std::u16string& Outfile, const std::u16string& ZipFile);
  // Every entry below TargetPath under its stored path, at free names
  // (nothing is overwritten); ContentFiles (may be null) is cleared and gets
  // the paths written.
  static bool GetFilesFromZip(const std::u16string& ZipFile, const std::u16string& TargetPath,
                              TStrings* ContentFiles);

  // --- Copy, move and delete (files_copy.cpp) ---
  // Source may end in a mask ("*.pdf") for the tree operations. The copies
  // keep the source's mode and last-write time and appear at their name
  // only when complete; "fails when the destination exists" holds against
  // racing writers too. Tree walks never follow symbolic links; the tree
  // copies leave linked files out.

  // Fails when Destination exists.
  static bool MoveFile32(const std::u16string& Source, const std::u16string& Destination);
  // Every file matching Source below its folder (and sub-folders) into the
  // same relative folders below the folder part of Destination; the count.
  static uint32_t MoveFile32(const std::u16string& Source, const std::u16string& Destination, bool SubFolders,
                             bool IgnoreFileAttributes, bool DeleteSourcePaths);
  // Makes the source writable and moves it to the free name of Destination.
  static bool ForceMoveFile32(const std::u16string& Source, const std::u16string& Destination);
  // The name moved to (the empty text when nothing was moved), see
  // TvxEXISTS_MODE; raises "FileTime Convert Error" for a missing source.
  static std::u16string ForceMoveFile32(const std::u16string& Source, const std::u16string& Destination,
                                        TvxEXISTS_MODE ExistMode);
  // Fails when Destination exists.
  static bool CopyFile32(const std::u16string& Source, const std::u16string& Destination);
  // CopyFlags bit 1 (fail if exists); 0 replaces an existing destination.
  static bool CopyFile32(const std::u16string& Source, const std::u16string& Destination, uint32_t CopyFlags);
  static bool CopyFile32(const std::u16string& Source, const std::u16string& Destination, TvxEXISTS_MODE ExistMode);
  // The tree form: replaces existing destinations; the count copied.
  static uint32_t CopyFile32(const std::u16string& Source, const std::u16string& Destination, bool SubFolders);
  // False for a missing source; raises what opening or writing raises.
  static bool StreamCopyFile(const std::u16string& Source, const std::u16string& Destination,
                             TvxEXISTS_MODE ExistMode);
  // Copy to DestinationStartPath + Source from its first "/" on; raises
  // "destination path to long" beyond 254 characters with
  // ErrorWhenPathToLong.
  static bool StreamCopyFileKeepingPath(const std::u16string& Source, const std::u16string& DestinationStartPath,
                                        bool ErrorWhenPathToLong, TvxEXISTS_MODE ExistMode);
  static bool CopyFileKeepingPath32(const std::u16string& Source, const std::u16string& DestinationStartPath,
                                    bool ErrorWhenPathToLong, TvxEXISTS_MODE ExistMode);
  // One-way synchronisation; ExclusionPaths (may be null) name whole
  // folders and are upper-cased in place. The count copied.
  static uint32_t SyncCopyFile32(const std::u16string& Source, const std::u16string& Destination, bool SubFolders,
                                 bool OverWrite, bool RaiseExceptions, TStrings* ExclusionPaths);
  // Deletes the matching files at least AgeInMin minutes old (any age for
  // 0); the count deleted.
  static uint32_t DeleteFile32(const std::u16string& Source, uint32_t AgeInMin, bool Subfolder,
                               bool RetainExecutables);
  // Up to 10 attempts 100 ms apart; true when the file is gone.
  static bool ForceDeleteFile(const std::u16string& Filename);
  // Into the user's freedesktop trash ($XDG_DATA_HOME/Trash).
  static bool MoveFileToRecycleBin(const std::u16string& SFileName);
  static bool CopyFileWithUniqueFileName(const std::u16string& SourceFilepath, const std::u16string& DestinationPath);
  static bool MoveFileWithUniqueFileName(const std::u16string& SourceFilepath, const std::u16string& DestinationPath);
  // The name moved to, or the empty text.
  static std::u16string MoveAndGetFileWithUniqueFileName(const std::u16string& SourceFilepath,
                                                         const std::u16string& DestinationPath);

  // --- Configured paths (placeholders.cpp) ---

  // InPath with its default placeholders expanded
  // (TvxStrings::CheckDefaultPlaceHolders), then through CheckPathExt when
  // CheckPathSuffix is set.
  static std::u16string BuildPathStr(const std::u16string& InPath, bool CheckPathSuffix,
                                     const std::u16string& UserName, const std::u16string& HostName);
};

class TvxWin32 {
 public:
  TvxWin32() = delete;
  // The system's shared configuration folder, /etc/.
  static std::u16string GetWindowsDirectory();
};

// TvxVersionTools: the four-part version record TvxVersion (text form,
// parsing, validity, comparison) and the fixed version and string values of
// a program file's version block (PE version resource or ELF ".vxversion"
// section). Used by the configuration store, the engine manager and TvxTools.
// Stateless; safe on any thread, but a file must not be patched by two
// callers at once.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"

class TvxVersionTools {
 public:
  TvxVersionTools() = delete;

  // ---- Version records and texts ----------------------------------------
  static TvxVersion InitVersion();  // 0.0.0.0
  // Up to four "."-separated numbers; missing parts and parts that are no
  // number give 0, parts after the fourth are ignored.
  static TvxVersion GetVersionFromStr(const std::u16string& Version);
  static std::u16string GetVersionStr(TvxVersion Version);
  // True when each of the first four parts (missing trailing parts count as
  // 0) is a number of 0 or more: "1" and "1.2" are valid, "", "1..2", "1.-2"
  // and "1.a" are not.
  static bool IsValidVersionString(const std::u16string& Version);
  // False for 0.0.0.0 and 99999.99999.99999.99999.
  static bool IsValidVersion(TvxVersion Version);
  static bool IsValidVersion(const std::u16string& Version);
  // Numeric comparison of Major, Minor, Revision, Build; vxVC_Unknown when
  // either is 0.0.0.0.
  static TvxVersionComparison CompareVersions(TvxVersion TestVersion, TvxVersion ReferenceVersion);
  static TvxVersionComparison CompareVersions(const std::u16string& TestVersion,
                                              const std::u16string& ReferenceVersion);

  // ---- Version blocks of files ----------------------------------------------
  // The fixed file version; false (and four zeros) for a file without block.
  static bool GetInternalFileVersion(const std::u16string& FileName, uint16_t& Major, uint16_t& Minor,
                                     uint16_t& Revision, uint16_t& Build);
  // "Major.Minor.Revision.Build", or "Unknown".
  static std::string GetInternalFileVersionStr(const std::u16string& FileName);
  static uint16_t GetBuild(const std::u16string& FileName);  // 0 without block
  // Sets the fixed file and product versions; false for a missing file or a
  // file without block.
  static bool ChangeInternalFileVersion(const std::u16string& FileName, uint16_t Major, uint16_t Minor,
                                        uint16_t Revision, uint16_t Build);
  // Overwrites string values in place in every translation's table, each cut
  // to its old slot; names the tables lack are not added, and the fixed file
  // version stays as it is. False for a file without block.
  static bool ChangeFileVersionInformation(const std::u16string& FileName, const std::u16string& Attribute,
                                           const std::u16string& AttrValue);
  static bool ChangeFileVersionInformation(const std::u16string& FileName, const TvxFileInfo& FileInfo);
};

// The records of configuration export files and packages: the format
// versions and description kinds, the header of one file
// (Tv4PackageInformation), the nodes it carries (TvxPackageNode) and one hit
// of the store's text search (TSearchResult). Used by TvxConfigManager and
// its callers. Plain values; no locking.
//
// A package's Hash is an unkeyed MD5 of its name, version, id and date: it
// detects damage, not forgery. Importing a package writes scripts and engine
// settings that the daemon later runs, so an import is as trusted as the
// file's source.
#pragma once

#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "platform/datetime/date_time.h"

#define VX_MEMBERS_TvxExportFormatVersion(X) \
  X(vxEFV_Unknown) X(vxEFV_V1_2) X(vxEFV_V1_3) X(vxEFV_V1_4) X(vxEFV_V1_5)
VX_ENUM(TvxExportFormatVersion, VX_MEMBERS_TvxExportFormatVersion)

// The kind of a package's description text.
#define VX_MEMBERS_TvxPackageDescriptionType(X) \
  X(vxPDT_Unknown) X(vxPDT_PlainText) X(vxPDT_MarkDown) X(vxPDT_RichText)
VX_ENUM(TvxPackageDescriptionType, VX_MEMBERS_TvxPackageDescriptionType)

// One node carried by an export file.
struct TvxPackageNode {
  std::u16string NodeName;  // stored form
  bool Complete = true;     // every value of the node was exported
  bool RootNode = false;    // the root of a Content element
  bool HasSubNodes = false;
  std::vector<std::u16string> Properties;  // value names, when asked for
};
using TvxPackageNodes = std::vector<TvxPackageNode>;

// The header of one export file.
struct Tv4PackageInformation {
  std::u16string FileName;
  TIdType Id;
  TIdType Hash;
  std::u16string Name;
  TDateTime Date = 0;
  bool IsPackage = false;
  TvxVersion Version;
  TvxVersion ReleaseRequired;
  TvxExportFormatVersion FormatVersion = vxEFV_Unknown;
  std::u16string Description;
  TvxPackageDescriptionType DescriptionType = vxPDT_Unknown;
  TvxPackageNodes NodeList;
};

// One hit of TvxConfigManager::Search.
struct TSearchResult {
  TIdType Id;
  std::u16string Name;   // the property's name; empty for a node
  std::u16string Key;    // display form of the node (for a property: its node)
  std::u16string Value;  // an excerpt of the value
};
using TSearchResults = std::vector<TSearchResult>;

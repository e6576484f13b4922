// One configured hot folder of the daemon (TvxKESPHotFolder) and the table of
// them (TvxKESPHotFolders). LoadHotFolders fills a table privately and swaps
// it into the context under HotFolderLock; the hot-folder import reads it
// under that lock. Plain values; no locking of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/enumerations.h"

// A value-initialised record is an empty, inactive slot.
struct TvxKESPHotFolder {
  bool Active = false;
  std::u16string Name;  // node key below "Hot folders" in display form; legacy form: the property name
  std::u16string Path;  // file pattern: a folder becomes folder + "/*.xml"
  TvxQueueTask QueueTask = vxQT_Export;
  TvxQueueState QueueState = vxQS_Import;  // vxQS_Idle for the child-node form
  std::u16string ExportService;
  std::u16string ExportScheme;
  std::u16string Destination;  // value "ExportDestination"
  std::u16string ConversionScheme;
  std::u16string PreScriptScheme;
  std::u16string PostScriptScheme;
  std::u16string Project;
  std::u16string SourceAppName;  // value "Application"
  std::u16string Subject;
  std::u16string ExportTitle;  // no configuration value: always empty
  int32_t Priority = 0;
  bool OverwriteXMLCfg = false;  // value "OverwriteXMLConfig"
  bool RemoveMetaData = false;
  std::u16string ZUVGenTableFld;  // value "ZUVGentableField"
  std::u16string BackupPath;      // ends with "/" when not empty
  // Comma-separated absolute folders below which absolute document paths
  // of a ZUV export are accepted; empty: none.
  std::u16string AllowedPaths;
};

using TvxKESPHotFolders = std::vector<TvxKESPHotFolder>;

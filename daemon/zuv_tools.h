// TvxZUVTools: the reader of ZUV export files (an XML file describing one
// document of the outside ZUV system, next to a folder with its files) into
// fields, document files and one grid, and the queue record built from
// them; and the way back, the upload of changed fields and files through
// the import tool of the ZUV system. One object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/zuv_records.h"
#include "queue/queue_record.h"

class TvxZUVTools {
 public:
  TvxZUVTools();
  ~TvxZUVTools();
  TvxZUVTools(const TvxZUVTools&) = delete;
  TvxZUVTools& operator=(const TvxZUVTools&) = delete;

  // Empties Fields, Blobs and Grid.
  void Clear();
  // Reads the export file FileName; false with the reason in Message. A
  // document path must stay below the export's folder (relative) or lie
  // below one of AllowedPaths (absolute), else the read fails with
  // "document path not allowed (" + path + ")" (zuv_document_path.h).
  bool LoadZUVXML(const std::u16string& FileName, const std::u16string& GenTableField);

  int32_t GetIntFieldId(const std::u16string& Name) const;
  std::u16string GetFieldValue(const std::u16string& Name, const std::u16string& Default) const;
  int32_t SetFieldValue(const std::u16string& Name, const std::u16string& Value);
  std::u16string GetBlobByExtension(const std::u16string& Extension) const;
  int32_t AddBlob(const std::u16string& FileName, const std::u16string& BlobName);

  bool ParseGridField(const std::u16string& FieldName, const std::u16string& TableData);
  int32_t GetGridRowCount() const;
  std::u16string GetGridFieldValue(int32_t Row, const std::u16string& Name, const std::u16string& Default) const;
  bool ClearGrid();
  bool SetGridFieldValue(int32_t Row, const std::u16string& Name, const std::u16string& Value);
  std::u16string GetGridString() const;

  bool DeleteSourceFiles();
  bool SendWorkflowChanges(const std::u16string& Comment, const std::u16string& KeyName);
  // Does not catch: a typed value that cannot be read raises.
  TDocumentQueueRecord GetDocumentQueueRecord();

  std::u16string TempPath;
  std::string Version = "3.3.0";
  std::u16string Message;
  bool Debug = false;
  std::u16string SourceXML;
  std::u16string Encoding = u"ISO-8859-1";
  bool IncludeTableField = true;
  TvxZUVFields Fields;
  TvxZUVBlobs Blobs;
  TvxZUVGrid Grid;
  std::u16string ZUVFileId;
  std::u16string ZUVFileType;
  std::u16string ZUVFolder;
  std::u16string ZUVBinPath;
  std::u16string ZUVServer = u"localhost";
  uint32_t ZUVPort = 11000;
  std::u16string ZUVUser;
  std::u16string ZUVPassword;
  std::u16string ZUVClient;
  std::u16string ZUVDocRegister;
  // The import tool's file name in ZUVBinPath; empty: not configured.
  std::u16string ZUVImportTool;
  // Comma-separated absolute folders below which absolute document paths
  // of an export are accepted; empty: none.
  std::u16string AllowedPaths;
};

// TvxQueueTools: the converter between a queue record and the document
// exchange formats: the "vxDocument" XML (writer, reader, document files and
// the "vxDocuments" / "vxBlobs" lists) and the upload of a document to
// another KESP daemon. Used by the daemon's hot folders, HTTP uploads,
// backups and processing thread, the script document object and the TULM
// server. Each user makes its own object; it holds no connection, only
// Message and its folders, so one object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/records_document.h"
#include "queue/queue_record.h"

class TvxClassFactory;

// The upload's progress event (Progress -1.0 and the blob's name or "Index
// data" before each request).
using THttpProgressCallBackProc = std::function<void(double Progress, const std::u16string& Info)>;

class TvxQueueTools {
 public:
  // Version "4.0.0", the installation's blob and temporary folders
  // (created when missing) and a class factory of its own.
  TvxQueueTools();
  ~TvxQueueTools();
  TvxQueueTools(const TvxQueueTools&) = delete;
  TvxQueueTools& operator=(const TvxQueueTools&) = delete;

  // --- Document XML (document_xml_writer.cpp) ---------------------------------
  // The "vxDocument" XML of the record (UTF-8 with its declaration). Changes
  // the caller's record: MetaData and MetaTableData filled from their
  // buffers when empty, Subject built when empty, KeyHash computed, field
  // names trimmed. A compressed blob is written expanded; the record keeps
  // it compressed. False with DocumentXML empty and Message "error creating
  // document xml (...)".
  bool CreateDocumentXML(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool IncludeOptions);

  // --- Reading (document_xml_reader.cpp) ---------------------------------------
  // Fills the record from the XML text, or from the file when DocumentXML is
  // the absolute path of an existing ".xml" file (any case). Referenced blob
  // files are looked for beside that file, then in BlobTempPath (only there
  // for a text: never in the current folder); a reference must be one plain
  // file name and the file a regular file. False with DocumentXML emptied and Message
  // "error loading document xml (...)".
  bool LoadDocumentXML(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool NewId, bool LoadBlobRefs,
                       bool LoadBlobRefData);
  // As LoadDocumentXML, but DocumentXML is always parsed as XML text, never
  // opened as a file: for text that comes from outside.
  bool LoadDocumentXMLFromText(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool NewId, bool LoadBlobRefs,
                               bool LoadBlobRefData);
  // As LoadDocumentXML for the file FileName itself, under any name the
  // file system holds (also one the ANSI code page cannot write): the
  // hot-folder import. False with Message "error loading document xml
  // (...)" when it cannot be read or parsed.
  bool LoadDocumentXMLFile(TDocumentQueueRecord& QueueItem, const std::u16string& FileName, bool NewId,
                           bool LoadBlobRefs, bool LoadBlobRefData);
  // Reads the file of every blob without data into BlobData and clears its
  // BlobRefId and BlobLink. Raises Exception "blob reference <path> not
  // found" for a missing file and "unable to load blob data from <path>" for
  // one that cannot be read. True.
  bool ConvertToInplaceBlobs(TDocumentQueueRecord& QueueItem);

  // --- Files and lists (document_files.cpp) ------------------------------------
  // Writes the document XML to FileName (missing folders created) and, with
  // CreateZip, adds that file to FileName with ".zip" in place of its
  // extension. False with Message "error creating document xml file (...)",
  // or the writer's Message when the XML cannot be built (no file written).
  bool SaveDocumentXML(std::u16string& FileName, bool CreateZip, TDocumentQueueRecord& QueueItem, bool IncludeOptions);
  // "vxDocuments": per record Id, Date, Blobs (BlobCount), Subject, Messages.
  bool CreateDocumentListXML(TDocumentQueueRecords& QueueItems, std::string& XML);
  // "vxBlobs": per blob its BlobRefId as Id, TackId, SortId, Extension,
  // DocType, MimeType, Size, Date, State and the name as text.
  bool CreateBlobListXML(TvxBlobs& Blobs, std::string& XML);

  // --- Upload (document_upload.cpp) ---------------------------------------------
  // Sends every blob (from its BlobLink file when that exists, else its data,
  // expanded when compressed) with a PUT of "vxblobupload" and takes the
  // returned BlobId as BlobRefId (blobs sent from memory lose their data),
  // then the document XML with options with a PUT of "vxdocupload"; each
  // answer must be 201, and a blob's BlobHash the MD5 of the bytes sent.
  // With DeleteSourceBlobs the BlobLink files are deleted afterwards. DocId
  // gets the DocumentId answered. False with the failure text in Message.
  bool UploadDocumentXML(TDocumentQueueRecord& QueueItem, const std::u16string& ServerUrl, bool DeleteSourceBlobs,
                         std::string& DocId, const std::string& SessionId);

  // --- Document JSON (document_json_writer.cpp, document_json_reader.cpp) ------
  // The document JSON (compact, ASCII) of the record, changing the record as
  // CreateDocumentXML does; with IncludeBlobData "Data" for blobs without a
  // reference. On failure DocumentJson is emptied, Message set to "error
  // creating document json (...)" and the exception raised again.
  bool CreateDocumentJson(TDocumentQueueRecord& QueueItem, std::string& DocumentJson, bool IncludeOptions,
                          bool IncludeBlobData);
  // Writes the JSON with blob data to FileName (and the ".zip" archive with
  // CreateZip). False with Message "error creating document json file
  // (...)"; never raises.
  bool SaveDocumentJson(std::u16string& FileName, bool CreateZip, TDocumentQueueRecord& QueueItem, bool IncludeOptions);
  // Fills the record from the JSON text, or from the file when DocumentJson
  // is the absolute path of an existing ".json" file (any case); references
  // resolved as LoadDocumentXML does. On failure Message is "error loading
  // document json (...)" and the exception is raised again. True.
  bool LoadDocumentJson(TDocumentQueueRecord& QueueItem, std::string& DocumentJson, bool NewId, bool LoadBlobRefs,
                        bool LoadBlobRefData);
  // As LoadDocumentJson, but DocumentJson is always JSON text, never a file.
  bool LoadDocumentJsonFromText(TDocumentQueueRecord& QueueItem, std::string& DocumentJson, bool NewId,
                                bool LoadBlobRefs, bool LoadBlobRefData);

  std::u16string Message;
  std::string Version;
  std::u16string BlobPath;
  // The second folder where the readers look for referenced blob files.
  std::u16string BlobTempPath;
  THttpProgressCallBackProc HttpProgressCallBackProc;

 private:
  // FilePath, when not empty, is the file to read; else DocumentXML (a
  // file name only with MayBeFile).
  bool LoadDocumentXMLFrom(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool MayBeFile,
                           const std::u16string& FilePath, bool NewId, bool LoadBlobRefs, bool LoadBlobRefData);

  bool LoadDocumentJsonFrom(TDocumentQueueRecord& QueueItem, const std::string& DocumentJson, bool MayBeFile,
                            bool NewId, bool LoadBlobRefs, bool LoadBlobRefData);

  std::unique_ptr<TvxClassFactory> ClassFactory;
};

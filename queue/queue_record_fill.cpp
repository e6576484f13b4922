/*
 * Builds a queue record step by step and derives its subject and key hash from the result.
 * InitQueueRecord comes first because it discards what the record held and supplies the id that
 * names blob files stored by reference. Blobs and metadata fields are then added in any order.
 * BuildQueueSubject and CalcQueueRecordKeyHash only read and return their result, so they belong
 * after the last change to the metadata, and the caller stores what they return.
 */
#include "queue/queue_record_fill.h"

#include <sys/stat.h>

#include "foundation/case_copy.h"
#include "foundation/vx_md5.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// The stored text of a value: dates "yyyy-mm-dd", times "hh:nn:ss", empty
// for empty and null.
std::u16string value_text(const TvxMetaField& field) {
  // The typed value wins; the plain text counts only while VarValue is still initial.
  return TvxTypes::VarIsInitial(field.VarValue) ? field.Value : TvxTypes::VarToStrExt(field.VarValue);
}

// Clears the read-only state of a copied file: on Windows the blob file is
// left with the archive attribute alone.
bool make_plain_file(const std::u16string& path) {
  // Returns false when the file can't be examined or its mode can't be changed. Only a missing
  // owner write bit leads to a chmod, which keeps the other permission bits: 0444 becomes 0644.
  const std::string os_path = vx::utf16_to_utf8(path);
  struct stat info;
  if (::stat(os_path.c_str(), &info) != 0) return false;
  return (info.st_mode & S_IWUSR) || ::chmod(os_path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace

// Resets every field except BlobCount, which is carried across the assignment.
bool InitQueueRecord(TDocumentQueueRecord& QueueRecord) {
  const int32_t blob_count = QueueRecord.BlobCount;
  QueueRecord = TDocumentQueueRecord();
  QueueRecord.BlobCount = blob_count;
  QueueRecord.Id = TvxTools::CreateId();
  QueueRecord.Version = 1;
  QueueRecord.State = vxQS_Unknown;
  QueueRecord.Task = vxQT_Unknown;
  const TDateTime now = Now();
  QueueRecord.CreationDate = now;
  QueueRecord.ChangeDate = now;
  // A TDateTime counts days, so this is 24 hours ago and a new document is due at once.
  QueueRecord.RetryDate = now - 1;
  QueueRecord.UserName = TvxTools::GetUserNameEx(8);
  QueueRecord.Client = TvxTools::GetComputerName();
  return true;
}

// Adds a blob or overwrites one, and returns true or throws. When both are given, BlobData is the
// content and FileName serves only for names and defaults. With ByRef the content goes to a file
// under RefPath and the record keeps just the link.
bool AddQueueRecordBlob(TDocumentQueueRecord& QueueRecord, const std::u16string& FileName,
                        const std::u16string& BlobName, const std::string& BlobData, const std::u16string& MimeType,
                        const std::u16string& Extension, bool ByRef, const std::u16string& RefPath,
                        const std::u16string& DocType, const std::string& BlobId, int32_t Index, int64_t DataSize,
                        TvxCryptingMethod Encryption) {
  if (FileName.empty() && BlobData.empty()) throw Exception("invalid file information - empty data and filename");
  size_t slot;
  // With two blobs present, -1 appends as slot 2, 0 and 1 overwrite, and 2 throws.
  if (Index < 0) {
    QueueRecord.Blobs.emplace_back();
    slot = QueueRecord.Blobs.size() - 1;
  } else if (static_cast<size_t>(Index) < QueueRecord.Blobs.size()) {
    slot = static_cast<size_t>(Index);
  } else {
    throw Exception("invalid blob index " + std::to_string(Index));
  }

  std::u16string file_name = FileName;
  std::string data = BlobData;
  // These defaults come from the caller's FileName, before a stored copy gives the blob another
  // link. The MIME type is settled ahead of the extension because it is the last source for one.
  const std::u16string blob_name = BlobName.empty() ? vx::extract_file_name(FileName) : BlobName;
  const std::u16string mime_type = MimeType.empty() ? TvxFiles::GetMIMEType(FileName, u"") : MimeType;
  std::u16string extension = Extension.empty() ? vx::extract_file_ext(FileName) : Extension;
  if (extension.empty()) extension = u"." + TvxFiles::GetExtensionFromMimeType(mime_type);
  // The full 64-bit size, so that blobs of 4 GiB and more keep theirs.
  const int64_t size = !data.empty() ? static_cast<int64_t>(data.size()) : TvxFiles::GetSizeOfFile(FileName);

  std::string ref_id;
  if (ByRef) {
    std::u16string base;
    const std::u16string id = QueueRecord.Id.text();
    // Without a BlobId the one-based slot makes the name unique within the document: the second
    // blob of document X becomes "X-2". A blank document id gets a fresh id instead.
    if (!vx::trim_view(id).empty())
      base = id + u"-" + (BlobId.empty() ? vx::ansi_to_utf16(std::to_string(slot + 1)) : vx::ansi_to_utf16(BlobId));
    else
      base = TvxTools::CreateId().text();
    // Ids and extensions may come from outside documents: without path
    // separators and the other characters file names may not hold, neither
    // part can name a file outside RefPath.
    base = TvxFiles::ConvertToFileName(base);
    const std::u16string target = TvxFiles::CheckPathExt(RefPath) + base + TvxFiles::ConvertToFileName(extension);
    TvxFiles::CreatePath(target, true);
    if (data.empty()) {
      // A copy can inherit the read-only mode of its source, which a file written from memory
      // doesn't, so only this branch adjusts the mode.
      if (!TvxFiles::CopyFile32(file_name, target, uint32_t(0)))
        throw Exception(u"unable to copy " + file_name + u" to blob " + target);
      if (!make_plain_file(target)) throw Exception(u"unable to set faarchive attribute on " + target);
    } else if (!TvxFiles::SaveStringToFile(target, data, false, false, "")) {
      throw Exception(u"unable to stream blob data to " + target);
    }
    file_name = target;
    // The content now lives in the file alone. The size was taken earlier, so BlobSize stays
    // right.
    data.clear();
    ref_id = vx::utf16_to_ansi(base);
  }

  TvxBlob& blob = QueueRecord.Blobs[slot];
  blob.Id = BlobId;
  blob.BlobName = blob_name;
  blob.BlobData = std::move(data);
  // Both links name the stored file after ByRef, otherwise the caller's file, and are empty for a
  // blob given only as data.
  blob.BlobLink = file_name;
  blob.OrgLink = file_name;
  blob.BlobPartId = 0;
  blob.BlobRefId = ref_id;
  blob.Extension = LowerCaseCopy(extension);
  blob.MimeType = mime_type;
  blob.DocType = DocType;
  blob.Partitioned = false;
  blob.Compressed = false;
  blob.BlobSize = size;
  blob.Encryption = Encryption;
  blob.PageCount = -1;
  // Only a negative DataSize means "same as the blob size"; an explicit 0 is kept.
  blob.DataSize = DataSize < 0 ? size : DataSize;
  return true;
}

// Returns the index of the field written, or -1 for an empty name. Without Replace a name that
// exists is added again; with it the first field whose IntField matches exactly is overwritten.
int32_t AddQueueRecordMetaField(TDocumentQueueRecord& QueueRecord, const std::u16string& Name,
                                const std::u16string& Value, double Confidence, bool Replace) {
  if (Name.empty()) return -1;
  TvxMetaData& fields = QueueRecord.MetaData;
  // An index equal to the size means "not found" and leads to an append.
  size_t index = fields.size();
  if (Replace) {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].IntField == Name) {
        index = i;
        break;
      }
  }
  if (index == fields.size()) fields.emplace_back();
  TvxMetaField& field = fields[index];
  field.IntField = Name;
  // A replaced field loses its former external name here, while its Zone and Page keep their old
  // values.
  field.ExtField = Name;
  field.Value = Value;
  field.VarValue = Variant::FromText(Value, varOleStr);
  field.VarType = varOleStr;
  field.Confidence = Confidence;
  return static_cast<int32_t>(index);
}

// Lets AddQueueRecordMetaField find the slot and store the text form, then puts the typed value
// over the string variant it left there. Value and VarValue thus describe the same data.
int32_t AddQueueRecordMetaValue(TDocumentQueueRecord& QueueRecord, const std::u16string& Name, const Variant& Value,
                                uint16_t VarType, bool Replace, double Confidence, const TRelRect& Zone,
                                int32_t Page) {
  const int32_t index =
      AddQueueRecordMetaField(QueueRecord, Name, TvxTypes::VarToStrExt(Value), Confidence, Replace);
  if (index >= 0) {
    TvxMetaField& field = QueueRecord.MetaData[static_cast<size_t>(index)];
    field.VarValue = Value;
    field.VarType = VarType;
    field.Zone = Zone;
    field.Page = Page;
  }
  return index;
}

int32_t AddQueueRecordExtMetaValue(TDocumentQueueRecord& QueueRecord, const std::u16string& IntField,
                                   const std::u16string& ExtField, const Variant& Value, uint16_t VarType,
                                   bool Replace, double Confidence, const TRelRect& Zone, int32_t Page) {
  const int32_t index =
      AddQueueRecordMetaValue(QueueRecord, IntField, Value, VarType, Replace, Confidence, Zone, Page);
  // Must come last, since the inner call sets ExtField to the internal name. An empty ExtField
  // keeps the field out of CalcQueueRecordKeyHash.
  if (index >= 0) QueueRecord.MetaData[static_cast<size_t>(index)].ExtField = ExtField;
  return index;
}

std::u16string BuildQueueSubject(const TDocumentQueueRecord& QueueRecord) {
  std::u16string subject;
  // Trimming before each single space stops empty values from widening the gap: "A", "" and "B"
  // give "A B ".
  for (const TvxMetaField& field : QueueRecord.MetaData) subject = vx::trim_copy(subject + value_text(field)) + u" ";
  // The blob name steps in only when the metadata gives no text and there are at least two blobs;
  // a single blob leaves the subject empty.
  if (vx::trim_view(subject).empty() && QueueRecord.Blobs.size() >= 2) subject = QueueRecord.Blobs[0].BlobName;
  subject = TvxStrings::ReplaceW(subject, u"  ", u" ");
  // The limit counts UTF-16 units, and the dots come on top, so a subject has at most 103.
  if (subject.size() > 100) subject = subject.substr(0, 100) + u"...";
  return vx::trim_copy(subject);
}

// Hashes the text values in field order, so reordering the metadata can change the key. It reads
// Value and not VarValue, so code that changes a field must keep its text current.
TIdType CalcQueueRecordKeyHash(const TvxMetaData& MetaData) {
  std::u16string joined;
  for (const TvxMetaField& field : MetaData)
    if (!field.ExtField.empty()) joined += field.Value;
  return TIdType(TvxMD5::GetMD5FromString(vx::utf16_to_ansi(joined)));
}

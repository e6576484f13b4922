// TvxTULMManager: document update (see vx_tulm_manager.h). One UPDATE of
// the document row, without a transaction; the audit lines follow it.
#include <string>

#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"
#include "queue/zone_text.h"
#include "runtime/config_tools.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

// The metadata buffer of an update: a config string "vxMetaData" of
// "Field" elements that carry the field's name in their attribute "Name",
// each with its text value, ExternalId (when it differs from the name),
// DataType, Confidence, Zone and Page, also for an empty zone and page 0.
std::string update_metadata_buffer(const TvxMetaData& fields) {
  // The default node name has to be set before the first parameter is added: the elements are then
  // called "Field" and carry the field's own name in an attribute.
  TvxConfigTools config;
  config.DefaultNodeName = u"Field";
  for (const TvxMetaField& field : fields) {
    const int32_t id = config.AddConfigParam(field.IntField, Variant(field.Value), false, false);
    // A field without a name has no parameter, so no attributes either.
    if (id < 0) continue;
    // Left out when both names agree; MetaDataFromXML then gives the internal name back as the
    // external one.
    if (field.ExtField != field.IntField) config.AddAttribute(id, u"ExternalId", Variant(field.ExtField));
    config.AddAttribute(id, u"DataType", Variant(TvxTypes::GetVarTypeStr(field.VarType)));
    config.AddAttribute(id, u"Confidence", Variant(field.Confidence));
    // The zone is written in whole numbers: left 10.4 and top 20.6 become 10 and 21.
    config.AddAttribute(id, u"Zone", Variant(vx::utf8_to_utf16(RelRectToStr(field.Zone))));
    config.AddAttribute(id, u"Page", Variant(field.Page));
  }
  return config.BuiltConfigString(u"vxMetaData", false, false, true);
}

}  // namespace

// Completes the caller's record in place, then writes it in one statement. State, stack, queue and
// creation date are not in the SET list, so changes to them in the record are not stored. The
// number of rows hit is not looked at: an unknown id also returns true and is audited. Failure is
// reported by exception, never by false.
bool TvxTULMManager::UpdateQueueRecord(TDocumentQueueRecord& DocQueueRecord, const std::u16string& Updater) {
  TDocumentQueueRecord& r = DocQueueRecord;
  // Taken once, so that CHANGEDATE and the new process log line show the same moment.
  const TDateTime t = Now();
  Message = u"";
  try {
    const std::string tacks = meta_table();
    // A buffer that is not blank wins over MetaData. A caller who has changed the fields must
    // clear MetaDataBuffer, and likewise Subject and KeyHash, or the old values are written again.
    if (vx::trim_view(r.MetaDataBuffer).empty()) r.MetaDataBuffer = update_metadata_buffer(r.MetaData);
    if (vx::trim_view(r.MetaTableDataBuffer).empty() && !r.MetaTableData.Rows.empty())
      r.MetaTableDataBuffer = MetaTableDataToXML(r.MetaTableData);
    if (r.Subject.empty() && !r.MetaData.empty()) r.Subject = metadata_subject(r.MetaData, SubjectLength, false);
    if (vx::trim_view(r.KeyHash.view()).empty() && !r.MetaData.empty()) r.KeyHash = CalcQueueRecordKeyHash(r.MetaData);
    // The extended log goes back into the caller's record, so a second update with the same record
    // continues from this line.
    r.ProcessLog = process_log_with(r.ProcessLog, u"update", u"document updated (" + Updater + u")", t);

    vx::PooledConnection connection = CreateMyADOConnection();
    vx::Statement update = CreateMyADOCommand(
        *connection, "UPDATE " + tacks +
                         " SET CHANGEDATE = :CHANGEDATE, PRIORITY = :PRIORITY, KEYHASH = :KEYHASH, USERNAME = "
                         ":USERNAME, CLIENT = :CLIENT, APPLICATION = :APPLICATION, SUBJECT = :SUBJECT, METADATA = "
                         ":METADATA, METATABLEDATA = :METATABLEDATA, PROCESSLOG = :PROCESSLOG, MESSAGES = :MESSAGES "
                         "WHERE ID = :ID");
    update.bind("CHANGEDATE", date_value(t)).bind("PRIORITY", Variant(r.Priority)).bind("KEYHASH", id_value(r.KeyHash));
    update.bind("USERNAME", Variant(r.UserName)).bind("CLIENT", Variant(r.Client));
    update.bind("APPLICATION", Variant(r.Application)).bind("SUBJECT", Variant(r.Subject));
    update.bind("METADATA", Variant::FromBytes(r.MetaDataBuffer));
    update.bind("METATABLEDATA", Variant::FromBytes(r.MetaTableDataBuffer));
    update.bind("PROCESSLOG", Variant(r.ProcessLog)).bind("MESSAGES", Variant(r.Messages));
    update.bind("ID", id_value(r.Id)).execute();
  } catch (const std::exception& e) {
    // Message gets the same text as the exception, so callers can use either. Whatever standard
    // exception occurred, they see one type.
    Message = u"error updating tulm queue record with id " + r.Id.text() + u" (" + vx::utf8_to_utf16(e.what()) + u")";
    throw Exception(Message.get());
  }
  // Reached only after the UPDATE has succeeded, so a failed update leaves no audit lines. Errors
  // raised here are outside the try block and do not get the text above.
  for (const TvxMetaField& field : r.MetaData)
    DocLog(vxLog_Meta, field.IntField + u" [" + field.Value + u"] " + TvxTypes::GetVarTypeStr(field.VarType), r.Id,
           r.StackId, u"", u"", {});
  DocLog(vxLog_Subject, r.Subject, r.Id, r.StackId, u"", u"", {});
  DocLog(vxLog_Modify, u"document updated", r.Id, r.StackId, Updater, u"", r.MetaData);
  Message = u"";
  return true;
}

bool TvxTULMManager::UpdateQueueRecord(std::string& XML, const std::u16string& Updater, TIdType& DocId) {
  TDocumentQueueRecord record;
  {
    // The lock guards the shared FQueueTools, including its Message, which another thread's load
    // could replace before it is copied into the exception. It is released before the database
    // work, which needs only the local record.
    std::lock_guard<std::mutex> lock(FQueueToolsLock);
    if (!FQueueTools->LoadDocumentXML(record, XML, false, false, false)) throw Exception(FQueueTools->Message);
  }
  record.UserName = Updater;
  // Set before the update, so the caller knows the id even if the update throws; if loading fails,
  // DocId keeps its old value.
  DocId = record.Id;
  return UpdateQueueRecord(record, Updater);
}

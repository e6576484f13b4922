// TvxScriptingDocumentHandler: remote Dreva processing (ExecuteDrevaRemote,
// ExecuteDreva, ExecuteDreva2) and the upload into a TULM work queue (see
// scripting_document_handler.h). Each Dreva request uses an HTTP client of
// its own from the process-wide class factory (TvxIndy); the answer is read
// by the reader the script document object of tulm/ uses as well.

#include <string>

#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "daemon/scripting_document_handler.h"
#include "daemon/tulm_interface.h"
#include "dreva/vx_dreva_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record_fill.h"
#include "runtime/config_tools.h"
#include "runtime/vx_console_tools.h"
#include "scripting/dreva_upload_stream.h"
#include "tulm/dreva_answer.h"

namespace {

constexpr char16_t kTulmUploader[] = u"velmo kesp daemon";

// The answer body of "vxprocessdocument" for the file; raises on every
// failure, "http result exception" for a status other than 200 and 201.
std::string put_to_dreva(const std::u16string& file_name, const std::u16string& service_url,
                         const std::u16string& project) {
  int32_t status = 0;
  std::string answer = vx::put_dreva_document(
      file_name, service_url, {u"project=" + project, u"debugmessages=false", u"designtime=false"}, status);
  if (status != 200 && status != 201) throw Exception("http result exception");
  return answer;
}

}  // namespace

bool TvxScriptingDocumentHandler::ExecuteDrevaRemote(const std::u16string& FileName, const std::u16string& ServiceUrl,
                                                     const std::u16string& Project, std::u16string& Form,
                                                     double& Accuracy) {
  // Form and accuracy as far as the answer was read, handed out also when
  // a later step fails.
  TvxDrevaAnswer read{Form, Accuracy};
  bool ok = false;
  try {
    TvxDrevaTools tools;
    const std::string answer = put_to_dreva(FileName, ServiceUrl, Project);
    const TvxDrevaAnswerResult result = ReadDrevaAnswer(
        answer, Document, read, [&tools](const std::u16string& zone) { return tools.ParseDrevaZoneStr(zone); },
        TvxDrevaAnswerRules::ScriptingDocument());
    // An answer without "Results" is no answer; an empty "Results" found
    // nothing, which is a success.
    ok = result != TvxDrevaAnswerResult::NoResults;
  } catch (const Exception&) {
    // Every failure is the result false, without a log line: the script
    // decides what a failed extraction means.
    ok = false;
  }
  Form = read.Form;
  Accuracy = read.Accuracy;
  return ok;
}

bool TvxScriptingDocumentHandler::ExecuteDreva(const std::u16string& FileName, const std::u16string& ServiceUrl,
                                               const std::u16string& Project, std::u16string& Form, double& Accuracy) {
  Form.clear();
  Accuracy = 0;
  return ExecuteDrevaRemote(FileName, ServiceUrl, Project, Form, Accuracy);
}

bool TvxScriptingDocumentHandler::ExecuteDreva2(const std::u16string& FileName, const std::u16string& Project) {
  const std::string url =
      TvxNet::BuildUrl(PrimaryDrevaUrl, u"vxgetprocessinstance", {u"project=" + Project}, vxENC_Mega);
  int32_t status = 0;
  std::string answer = TvxIndy::HTTPGet(vx::ansi_to_utf16(url), status);
  if (status != 200) throw Exception("http result exception");
  std::u16string instance_url = PrimaryDrevaUrl;
  TvxConfigTools config;
  std::u16string root;
  if (config.ParseConfigString(answer, root, false))
    instance_url = config.GetConfigParam(u"InstanceUrl", Variant(PrimaryDrevaUrl)).to_string();
  std::u16string form;
  double accuracy = 0;
  return ExecuteDrevaRemote(FileName, instance_url, Project, form, accuracy);
}

bool TvxScriptingDocumentHandler::UploadToTULM(const std::u16string& WorkQueueName) {
  if (!TULMManager) throw Exception("no tulm manager");
  TDocumentQueueRecord& record = Document;
  record.Blobs.clear();
  record.MetaData.clear();
  // The stored forms of metadata and table as the queue had them: the TULM
  // manager would store these in place of the lists below.
  record.MetaDataBuffer.clear();
  record.MetaTableDataBuffer.clear();
  record.State = vxQS_Idle;
  for (const TvxDocumentField& field : ProcIndexList) {
    if (field.Value.is_empty()) continue;
    AddQueueRecordMetaValue(record, field.Name, field.Value, field.VarType, true, field.Confidence, TRelRect{}, 0);
  }
  for (const TvxDocumentBlob& blob : ProcBlobList) {
    if (!blob.Active) continue;
    AddQueueRecordBlob(record, blob.FileName, blob.Name, blob.Data, blob.MimeType, blob.Extension, false, u"", u"", "",
                       -1, -1, vxCM_None);
  }
  const bool created = TULMManager->CreateQueueRecord(record, WorkQueueName, false, vxTM_Copy, kTulmUploader);
  if (!created && ConsoleTools)
    ConsoleTools->Log(vxLog_Error, u"TULM upload exception (" + TULMManager->Message() + u")!", u"localhost", 0,
                      vxLOT_System);
  return created;
}

// TvxTULMManager: training examples of the TULM clients: the rows of
// vx_training, and for queues with an external processor the files and the
// start of that program (see vx_tulm_manager.h). The processor gets its
// parameters as an argument vector, never through a shell; the document id
// names files and must be a plain file-name part.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/process/child_process.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/config_tools.h"
#include "runtime/vx_console_tools.h"
#include "tulm/tulm_paths.h"
#include "tulm/tulm_training_tiff.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// Matches on project and key together, the same pair that SaveTraining writes and GetTrainingXML
// reads.
constexpr char kDeleteTraining[] = "DELETE FROM vx_training WHERE PROJECTID = :PROJECTID AND KEYVALUE = :KEYVALUE";
constexpr char kInsertTraining[] =
    "INSERT INTO vx_training (ID,CREATIONDATE,USERNAME,PROJECTID,KEYNAME,KEYVALUE,TEMPLATEID,TRAININGFIELD,"
    "TRAININGEXAMPLE,DATATYPE,EXPRESSION,ZONEPAGE,ZONELEFT,ZONETOP,ZONERIGHT,ZONEBOTTOM) VALUES (:ID,:CREATIONDATE,"
    ":USERNAME,:PROJECTID,:KEYNAME,:KEYVALUE,:TEMPLATEID,:TRAININGFIELD,:TRAININGEXAMPLE,:DATATYPE,:EXPRESSION,"
    ":ZONEPAGE,:ZONELEFT,:ZONETOP,:ZONERIGHT,:ZONEBOTTOM)";
constexpr char kSelectTraining[] = "SELECT * FROM vx_training WHERE PROJECTID = :PROJECTID AND KEYVALUE = :KEYVALUE";

// The key value as stored: leading zeros removed, then trimmed.
std::u16string training_key(const std::u16string& key_value) {
  // "00420 " becomes "420". Saving and reading both go through this function; a key changed on one
  // side only would no longer find its rows.
  return vx::trim_copy(TvxStrings::ClearLeadingZerosW(key_value));
}

// The name a field has for the processor: the first mapping from it, else
// the first mapping to it (backwards), else the name itself.
std::u16string mapped_field_name(const TvxSimpleMappings& mappings, const std::u16string& name) {
  // With a mapping from A to B, the name A gives B and the name B gives A. The sources of all
  // mappings are tried before any target, so a forward match wins even if it stands later in the
  // list.
  for (const TvxSimpleMapping& mapping : mappings)
    if (mapping.Source == name) return mapping.Target;
  for (const TvxSimpleMapping& mapping : mappings)
    if (mapping.Target == name) return mapping.Source;
  return name;
}

// A text that goes between double quotes of the ".cmd" file.
bool fits_command_file(const std::u16string& text) { return text.find_first_of(u"\"\r\n") == std::u16string::npos; }

std::string training_path_utf8(const std::u16string& path) { return vx::utf16_to_utf8(path); }

// Replaces a file left by an earlier save and raises with the path and status text on failure, so
// a caller that returns normally has its file written.
void write_training_file(const std::u16string& path, const std::string& bytes) {
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file;
  const vx::Status status = vx::replace_file(training_path_utf8(path), bytes, options);
  if (!status.ok()) throw Exception(u"writing " + path + u" failed (" + vx::utf8_to_utf16(status.ToString()) + u")");
}

}  // namespace

// Works in two stages. The first replaces the rows of the key in vx_training and commits them; a
// call without a known queue, or for a queue with internal training, ends there. The second
// prepares a TIFF and an XML file for the external processor and then starts it or leaves a ".cmd"
// file. An exception in the second stage does not take back the rows already stored.
bool TvxTULMManager::SaveTraining(const std::u16string& QueueName, const std::u16string& UserName, const TIdType& DocId,
                                  const std::u16string& KeyValue, const std::string& TrainingXML,
                                  const std::string& DrevaProjectId) {
  // Keeps the list alive for the whole call: queue below points into it.
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(QueueName, snapshot);
  const std::u16string key = training_key(KeyValue);
  // A given project id replaces the queue, so an unknown queue is accepted then. Past this check
  // an empty DrevaProjectId implies that queue is not null, which the next lines rely on.
  if ((index < 0 && DrevaProjectId.empty()) || key.empty()) throw Exception(u"queue " + QueueName + u" not found");
  const TvxTULMWorkQueue* queue = index < 0 ? nullptr : &(*snapshot)[static_cast<size_t>(index)];
  if (DrevaProjectId.empty() && !queue->Training.Available)
    throw Exception(u"training is not available for queue " + QueueName);
  const std::u16string project =
      DrevaProjectId.empty() ? queue->Training.DrevaProjectId.text() : vx::ansi_to_utf16(DrevaProjectId);
  Log(vxLog_Process, u"saving training data for key " + key, u"localhost", 0, vxLOT_System);

  TvxConfigTools training;
  std::string xml = TrainingXML;
  std::u16string root;
  // Parsed before the transaction, so unreadable XML raises while the old rows are still
  // untouched.
  if (!training.ParseConfigString(xml, root, false))
    throw Exception(u"invalid training xml (" + training.Message + u")!");

  {
    // One transaction: a failed save leaves the key's earlier rows.
    vx::PooledConnection connection = CreateMyADOConnection();
    connection->begin(true);
    // Deleting first makes the save a replacement: fields missing from the new XML do not survive
    // from an earlier one. XML without active fields thus leaves the key without rows.
    CreateMyADOCommand(*connection, kDeleteTraining)
        .bind("PROJECTID", Variant(project))
        .bind("KEYVALUE", Variant(key))
        .execute();
    // One statement serves all rows, with every parameter bound anew in each pass so that no value
    // carries over from the row before.
    vx::Statement insert = CreateMyADOCommand(*connection, kInsertTraining);
    for (size_t i = 0; i < training.ConfigList.size(); ++i) {
      const TvxConfigPart& field = training.ConfigList[i];
      if (!field.Active) continue;
      const int32_t id = static_cast<int32_t>(i);
      // A field without a zone is stored with four zeros, and one without a page with page 0.
      const TRect zone =
          TvxTypes::StrToRect(training.GetAttribute(id, u"TwipsZone", Variant(u"0,0,0,0"), true).to_string());
      insert.bind("ID", Variant(TvxTools::CreateId().text()))
          .bind("CREATIONDATE", Variant::FromDate(Now()))
          .bind("USERNAME", Variant(UserName))
          .bind("PROJECTID", Variant(project))
          .bind("KEYNAME", Variant(u""))
          .bind("KEYVALUE", Variant(key))
          .bind("TEMPLATEID", Variant(u""))
          .bind("TRAININGFIELD", Variant(field.Param))
          .bind("TRAININGEXAMPLE", Variant(field.Value.to_string()))
          .bind("DATATYPE", Variant(training.GetAttribute(id, u"DataType", Variant(u"STRING"), true).to_string()))
          .bind("EXPRESSION", Variant(u""))
          .bind("ZONEPAGE", Variant(training.GetAttribute(id, u"Page", Variant(int32_t{0}), true).to_int32()))
          .bind("ZONELEFT", Variant(zone.Left))
          .bind("ZONETOP", Variant(zone.Top))
          .bind("ZONERIGHT", Variant(zone.Right))
          .bind("ZONEBOTTOM", Variant(zone.Bottom))
          .execute();
    }
    connection->commit();
  }
  Log(vxLog_Success, u"training data saved", u"localhost", 0, vxLOT_System);
  // Without a queue there are no processor settings: the rows are all.
  if (!queue || queue->Training.Internal) return true;

  // The external processor.
  const std::u16string doc_id = DocId.text();
  try {
    // Called just for its check, the path is discarded: an id that tulm_path refuses as a folder
    // name must not enter the file names below.
    vx::tulm_path(vx::TulmPath::queue_folder, FTrainingPath, doc_id, u"", u"");
  } catch (const std::exception&) {
    throw Exception("invalid document id");
  }
  const std::u16string processor = queue->Training.Processor;
  // For document D1 the three files are vxDrevaTraining-D1~~~.tif, .xml and .cmd, so a later save
  // of the same document replaces them.
  const std::u16string base = FTrainingPath + u"vxDrevaTraining-" + doc_id + u"~~~";
  const std::u16string tiff_file = base + u".tif";
  const std::u16string xml_file = base + u".xml";
  const std::u16string cmd_file = base + u".cmd";
  // The pointer is loaded once, so the null test and the use see the same value; without a console
  // the instance is 0.
  const int32_t instance = [this] {
    TvxConsoleTools* tools = ConsoleTools.load();
    return tools ? tools->InstanceId : 0;
  }();
  const std::vector<std::u16string> parameters = {
      u"--task=TRAINING",          u"--projectid=" + queue->Training.ExtProjectId,
      u"--jobid=" + doc_id,        u"--instanceid=" + vx::utf8_to_utf16(std::to_string(instance)),
      u"--keyvalue=" + key,        u"--trainingxml=" + xml_file,
      u"--sourcefile=" + tiff_file};
  // The quoted form serves the log line and the ".cmd" file. A directly started process gets the
  // unquoted parameters.
  std::u16string parameter_text;
  for (const std::u16string& parameter : parameters) parameter_text += u"\"" + parameter + u"\" ";

  std::error_code error;
  // The error_code form does not throw; a path that cannot be examined counts as not found.
  if (!std::filesystem::is_regular_file(training_path_utf8(processor), error)) {
    Log(vxLog_Warning,
        u"external processor (" + processor + u") not found for queue " + QueueName +
            u" - set instant training offline",
        u"localhost", 0, vxLOT_System);
    // Changes the manager's setting, not just this call, so later saves also write ".cmd" files
    // while it stays off.
    FInstantTraining = false;
  }
  // Read after the file check, so a missing processor already sends this save down the ".cmd"
  // path.
  const bool instant = FInstantTraining;
  // The ".cmd" file holds each value between double quotes on one line.
  if (!instant) {
    // A quote would end the quoted value early and a line break would split the command. Checking
    // here refuses the call before any training file is written; argv needs no such limit.
    if (!fits_command_file(processor)) throw Exception("invalid training command value");
    for (const std::u16string& parameter : parameters)
      if (!fits_command_file(parameter)) throw Exception("invalid training command value");
  }
  TDocumentQueueRecord document;
  GetQueueRecord(document, DocId, true, false, false);

  // The TIFF of an earlier save goes first: a single TIFF blob is copied,
  // and a copy does not overwrite.
  std::filesystem::remove(training_path_utf8(tiff_file), error);
  TStringList sources;
  for (const TvxBlob& blob : document.Blobs) sources.Add(blob.BlobLink);
  const vx::TrainingTiffJoiner join = vx::training_tiff_joiner_setting().get();
  // Without an installed joiner there is no TIFF to hand over, which is treated like a failed
  // join.
  if (!join || !join(sources, tiff_file)) throw Exception("creating multipage tiff exception");

  // The names are mapped in a copy made for the processor's file; the database rows keep the field
  // names as the client sent them.
  TvxConfigList mapped = training.ConfigList;
  for (TvxConfigPart& field : mapped)
    if (field.Active) field.Param = mapped_field_name(queue->Training.Mappings, field.Param);
  TvxConfigTools writer;
  writer.DefaultNodeName = u"Field";
  // Written before the start or the ".cmd" file, since both name this file in their parameters.
  write_training_file(xml_file, writer.BuiltConfigString(mapped, root, false, false, true));

  if (instant) {
    Log(vxLog_Process, u"executing training with cmd " + processor + u" " + parameter_text, u"localhost", 0,
        vxLOT_System);
    // Each parameter is one element of the vector, so blanks and quotes in it need no escaping.
    std::vector<std::string> argv = {training_path_utf8(processor)};
    for (const std::u16string& parameter : parameters) argv.push_back(vx::utf16_to_utf8(parameter));
    vx::ChildProcess child;
    if (!vx::start_process(argv, vx::SpawnOptions(), child))
      throw Exception(u"starting external processor (" + processor + u") failed");
    // Not waited for: the process layer reaps the child.
    return true;
  }
  Log(vxLog_Process, u"saving training cmd file " + cmd_file, u"localhost", 0, vxLOT_System);
  // The command comes last, when the TIFF and XML it names are already in place.
  write_training_file(cmd_file, vx::utf16_to_ansi(u"\"" + processor + u"\" " + parameter_text));
  return true;
}

// Turns the stored rows back into one field per row, with the row's data as attributes. The search
// uses the queue's own project id, so rows saved under a different DrevaProjectId are not found
// here.
std::string TvxTULMManager::GetTrainingXML(const std::u16string& QueueName, const std::u16string& KeyValue) {
  const std::u16string key = training_key(KeyValue);
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(QueueName, snapshot);
  // An unknown queue or empty key gives an empty string, whereas a known queue without rows gives
  // a vxTrainingData document without fields.
  if (index < 0 || key.empty()) return {};
  const TvxTULMWorkQueue& queue = (*snapshot)[static_cast<size_t>(index)];
  vx::PooledConnection connection = CreateMyADOConnection();
  const vx::ResultSet rows = CreateMyADODataSet(*connection, kSelectTraining)
                                 .bind("PROJECTID", Variant(queue.Training.DrevaProjectId.text()))
                                 .bind("KEYVALUE", Variant(key))
                                 .query();
  TvxConfigTools answer;
  for (size_t row = 0; row < rows.row_count(); ++row) {
    // The returned id ties the attributes below to this very field.
    const int32_t id = answer.AddConfigParam(answer.ConfigList, rows.text(row, "TRAININGFIELD"),
                                             Variant(rows.text(row, "TRAININGEXAMPLE")), false);
    TRect zone;
    zone.Left = rows.value(row, "ZONELEFT").to_int32();
    zone.Top = rows.value(row, "ZONETOP").to_int32();
    zone.Right = rows.value(row, "ZONERIGHT").to_int32();
    zone.Bottom = rows.value(row, "ZONEBOTTOM").to_int32();
    answer.AddAttribute(id, u"Id", Variant(rows.text(row, "ID")));
    answer.AddAttribute(id, u"Date", Variant(TvxTypes::VarToStrExt(rows.value(row, "CREATIONDATE"))));
    answer.AddAttribute(id, u"User", Variant(rows.text(row, "USERNAME")));
    answer.AddAttribute(id, u"Expression", Variant(rows.text(row, "EXPRESSION")));
    answer.AddAttribute(id, u"Page", Variant(rows.value(row, "ZONEPAGE").to_int32()));
    answer.AddAttribute(id, u"Zone", Variant(vx::ansi_to_utf16(TvxTypes::RectToStr(zone))));
  }
  return answer.BuiltConfigString(u"vxTrainingData", false, false, false);
}

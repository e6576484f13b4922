// TvxTULMManager: the work-queue list, read from the configuration store,
// and the look-ups by name, id and SAP system (see vx_tulm_manager.h).
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_record.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// Reads the work queues from the configuration store into a list that is not changed once
// published, and answers look-ups from it. RefreshWorkQueueList builds a complete new list, checks
// it and only then swaps it in, while readers keep the list they hold through a shared pointer. An
// index is therefore meaningful only together with the list it was found in. Look-ups by name or
// id refresh once when nothing matches; the SAP look-ups use the current list as it is.
constexpr char16_t kSapSystemsNode[] = u"/velmo/Software/Basics/SAP/Systems";
constexpr char16_t kDrevaProjectsNode[] = u"/velmo/Software/velmo Dreva/Projects";
constexpr char16_t kMappingSchemesNode[] = u"/velmo/Schemes/Mappings";
constexpr std::u16string_view kTulmNamePrefix = u"/TULM";
constexpr std::u16string_view kDisplayNamePrefix = u"DisplayName";
constexpr int64_t kWhiteColor = 0xFFFFFF;

// A colour value as six hexadecimal digits, red, green and blue: the
// colour's lowest byte first.
std::u16string queue_color_hex(int64_t color) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(color & 0xFF),
                static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
  return vx::utf8_to_utf16(text);
}

// The values of one node, read with a default each.
class QueueNodeValues {
 public:
  QueueNodeValues(TvxConfigManager& store, TProperties properties)
      : store_(store), properties_(std::move(properties)) {}

  Variant value(const char16_t* name, const Variant& fallback) {
    return store_.GetPropertyValueByName(name, fallback, properties_, false);
  }
  std::u16string text(const char16_t* name) { return value(name, Variant(u"")).to_string(); }
  bool flag(const char16_t* name, bool fallback) { return value(name, Variant(fallback)).to_bool(); }
  int32_t number(const char16_t* name, int32_t fallback) { return value(name, Variant(fallback)).to_int32(); }
  const TProperties& properties() const { return properties_; }

 private:
  TvxConfigManager& store_;
  TProperties properties_;
};

// The values of the node at key (none for a missing node); false when the
// store reports a failure.
bool read_queue_node(TvxConfigManager& store, const std::u16string& key, TProperties& properties) {
  return store.GetNodeProperties(key, properties, true, false, false, u"", "", false, true, false);
}

// The name a look-up compares: without a leading "/TULM".
std::u16string_view queue_lookup_name(const std::u16string& name) {
  std::u16string_view view(name);
  if (view.substr(0, kTulmNamePrefix.size()) == kTulmNamePrefix) view.remove_prefix(kTulmNamePrefix.size());
  return view;
}

// The first entry whose Name or Id is the name decides: its index when it
// is active, -1 when not; `matched` tells whether any entry did.
int32_t walk_work_queues(const TvxTULMWorkQueues& list, std::u16string_view name, bool& matched) {
  matched = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const TvxTULMWorkQueue& queue = list[i];
    if (queue.Name != name && queue.Id.text() != name) continue;
    matched = true;
    // An inactive match ends the walk as well. Since `matched` is set, find_work_queue does not
    // take it for an unknown name and does not refresh.
    return queue.Active ? static_cast<int32_t>(i) : -1;
  }
  return -1;
}

}  // namespace

// --- The list -----------------------------------------------------------------------------

std::shared_ptr<const TvxTULMWorkQueues> TvxTULMManager::WorkQueueList() const {
  // The lock covers only the copy of the pointer; callers walk the list without it.
  std::shared_lock<std::shared_mutex> lock(FConfigLock);
  return FWorkQueues;
}

void TvxTULMManager::set_work_queues(std::shared_ptr<const TvxTULMWorkQueues> list) {
  std::unique_lock<std::shared_mutex> lock(FConfigLock);
  FWorkQueues.swap(list);
  // The old list goes when its last reader lets it go, outside the lock.
  lock.unlock();
}

void TvxTULMManager::RefreshWorkQueueList() {
  // Lets one refresh run at a time. FConfigLock is not held while the store is read, so look-ups
  // go on with the old list meanwhile.
  std::lock_guard<std::mutex> serial(FRefreshLock);
  FRefreshCount.fetch_add(1);
  try {
    TvxTULMWorkQueues list = read_work_queues();
    for (size_t i = 0; i < list.size(); ++i) {
      // Two inactive queues may share an id, but an active one may share its id with no other
      // entry, active or not, because a look-up by id stops at the first match.
      if (!list[i].Active) continue;
      for (size_t j = 0; j < list.size(); ++j)
        if (j != i && list[j].Id == list[i].Id)
          throw Exception(u"critical configuration exception: duplicate work queue id " + list[i].Id.text() +
                          u" found for queue " + list[i].Name + u" - update cancelled!");
    }
    set_work_queues(std::make_shared<const TvxTULMWorkQueues>(std::move(list)));
  } catch (const std::exception& e) {
    Message = vx::utf8_to_utf16(e.what());
    throw;
  }
}

// Every node below the Queues node, each before its children, siblings by
// name; a store object of its own, which the refresh never writes to.
TvxTULMWorkQueues TvxTULMManager::read_work_queues() {
  TvxConfigManager store(false, u"", u"vx_configuration");
  store.RaiseExceptions = true;
  store.CacheEnabled = true;
  // Taken before the connection is queried; the later Message is used only if this one is empty.
  const std::u16string construction_message = store.Message;
  if (!store.IsConnected())
    throw Exception(u"configuration store not available (" +
                    (construction_message.empty() ? store.Message : construction_message) + u")");
  const std::u16string root = vx::tulm_internal::kTulmQueuesNode;
  TConfigNodes nodes;
  // The listing would create a missing Queues node.
  if (store.NodeExists(root, false)) store.GetRecursiveChildNodes(root, nodes, true, true, false);

  TvxTULMWorkQueues list(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) {
    TvxTULMWorkQueue& queue = list[n];
    TProperties own_properties;
    // An entry whose node cannot be read stays in the list with its default values.
    if (!read_queue_node(store, nodes[n].Key, own_properties)) continue;
    QueueNodeValues own(store, std::move(own_properties));
    queue.Id = TIdType(own.text(u"Id"));
    queue.Name = TvxConfigManager::Convert2VisKey(nodes[n].RelKey);
    queue.TopName = nodes[n].Name;
    queue.Active = own.flag(u"Active", false);
    queue.QueueType = TvxQueueType::vxQT_Unknown;
    // The prefix has 11 characters, the twelfth is skipped and the next two are the code:
    // "DisplayName_de" gives "de", plain "DisplayName" an empty code.
    for (const TProperty& p : own.properties())
      if (std::u16string_view(p.Name).substr(0, kDisplayNamePrefix.size()) == kDisplayNamePrefix)
        queue.DisplayName.push_back({p.Name.size() > 12 ? p.Name.substr(12, 2) : u"", p.Value.to_string()});
    // Compared in upper case, so the spelling of the name in the store does not matter. Only the
    // beginning counts.
    const std::u16string upper = UpperCaseCopy(queue.Name);
    if (upper.starts_with(u"/KAVLO")) queue.QueueType = TvxQueueType::vxQT_Kavlo;
    if (upper.starts_with(u"/QUARNEL")) queue.QueueType = TvxQueueType::vxQT_Quarnel;
    if (upper.starts_with(u"/FENLO")) queue.QueueType = TvxQueueType::vxQT_Fenlo;
    // Inactive queues keep id, name, display names and type, which is what the duplicate check and
    // the look-ups need; the rest stays at its defaults.
    if (!queue.Active) continue;

    // The effective node: the Parent's values replace the whole inherited
    // set; a Parent that does not exist gives the defaults.
    const std::u16string parent = vx::trim_copy(own.text(u"Parent"));
    TProperties parent_properties;
    if (!parent.empty()) read_queue_node(store, root + parent, parent_properties);
    // There is no merging value by value: if the queue has Priority 5 and its Parent has none, the
    // result is the default 0. Without a Parent the own values are copied, as `own` is still read
    // further down.
    QueueNodeValues inherited(store, parent.empty() ? own.properties() : std::move(parent_properties));
    if (parent.empty()) {
      queue.Description = own.text(u"Description");
    } else {
      queue.Description = inherited.text(u"Description");
      // Parent text "Base " and own text "Night" give "Base", an empty line and "Night"; an empty
      // parent text adds no empty line.
      if (!queue.Description.empty()) queue.Description = vx::trim_copy(queue.Description) + u"\r\n\r\n";
      queue.Description += own.text(u"Description");
    }

    queue.Task = StrToQueueTask(inherited.value(u"QueueTask", Variant(u"EXPORT")).to_string(), vxQT_Export);
    queue.Priority = inherited.number(u"Priority", 0);
    queue.ExportService = inherited.text(u"ExportService");
    queue.ExportScheme = inherited.text(u"ExportScheme");
    queue.ExportDestination = inherited.text(u"ExportDestination");
    queue.ExportSubject = inherited.text(u"ExportSubject");
    queue.ConversionScheme = inherited.text(u"ConversionScheme");
    queue.PreScriptScheme = inherited.text(u"PreScriptScheme");
    queue.PostScriptScheme = inherited.text(u"PostScriptScheme");
    queue.Project = inherited.text(u"Project");
    queue.DestinationQueue = inherited.text(u"DestinationQueue");
    queue.DestinationUser = inherited.text(u"DestinationUser");
    queue.CheckAppAccess = inherited.flag(u"CheckApplicationAccess", true);
    queue.SingleInstance = inherited.flag(u"SingleInstance", true);
    queue.SingleDocValidation = inherited.flag(u"SingleDocValidation", false);
    queue.StackProcessing = inherited.flag(u"StackProcessing", false);

    // From here to the SAP block the queue's own node is read again, so a Parent does not supply
    // these values.
    queue.HotFolderPath = own.text(u"HotFolderPath");
    queue.Color = queue_color_hex(own.value(u"BgColorBegin", Variant(kWhiteColor)).to_int64());
    queue.SAP.Active = own.flag(u"SAPOLEApplication", false);
    // The SAP look-up compares exactly and puts its arguments into upper case, so the stored user
    // and logical system name must be in upper case too.
    queue.SAP.UserName = UpperCaseCopy(own.text(u"SAPUser"));
    queue.SAP.System = own.text(u"SAPSystem");
    queue.SAP.ExportService = own.text(u"SAPExportservice");
    queue.SAP.PDFConversion = own.flag(u"SAPPDFConversion", false);
    // The system is appended as it stands, so its value has to begin with a slash.
    queue.SAP.LogicalSysName = UpperCaseCopy(
        store.GetConfigValue(kSapSystemsNode + queue.SAP.System, u"LogicalSystemName", Variant(u""), false)
            .to_string());

    queue.Training.Available = inherited.flag(u"TrainingAvailable", false);
    queue.Training.DrevaProject = TvxConfigManager::Convert2VisKey(inherited.text(u"TrainingDrevaProject"));
    // Each early exit from here on leaves the later training fields at their defaults; the queue
    // itself remains usable.
    if (!queue.Training.Available) continue;
    if (queue.Training.DrevaProject.empty()) {
      Log(vxLog_Warning, u"training for application " + queue.Name + u" disabled - no dreva project assigned",
          u"localhost", 0, vxLOT_System);
      queue.Training.Available = false;
      continue;
    }
    const std::u16string project = kDrevaProjectsNode + queue.Training.DrevaProject;
    queue.Training.DrevaProjectId =
        TIdType(vx::trim_copy(store.GetConfigValue(project, u"Id", Variant(u""), false).to_string()));
    // Only an id of full length is accepted. A project node without an Id yields an empty text and
    // ends here as well.
    if (queue.Training.DrevaProjectId.size() != TIdType::kCapacity) {
      Log(vxLog_Warning, u"training for application " + queue.Name + u" disabled - invalid dreva project id found",
          u"localhost", 0, vxLOT_System);
      queue.Training.Available = false;
      continue;
    }
    queue.Training.Internal = inherited.flag(u"TrainingInternal", true);
    // Processor, external project and mappings matter only for external training and are not read
    // otherwise.
    if (queue.Training.Internal) continue;
    queue.Training.Processor = store.GetConfigValue(project, u"ExternalProcessor", Variant(u""), false).to_string();
    queue.Training.ExtProjectId = store.GetConfigValue(project, u"ExternalProjectId", Variant(u""), false).to_string();
    queue.Training.ExtFMScheme = TvxConfigManager::Convert2VisKey(
        store.GetConfigValue(project, u"ExternalFieldMappingScheme", Variant(u""), false).to_string());
    if (queue.Training.ExtFMScheme.empty()) continue;
    TConfigNodes mappings;
    const std::u16string scheme = kMappingSchemesNode + queue.Training.ExtFMScheme;
    // A missing scheme leaves the mappings empty and is not reported.
    if (!store.NodeExists(scheme, false) || !store.GetChildNodes(scheme, mappings, false)) continue;
    for (const TConfigNode& mapping : mappings)
      queue.Training.Mappings.push_back(
          {store.GetConfigValue(mapping.Key, u"Source", Variant(u""), false).to_string(),
           store.GetConfigValue(mapping.Key, u"Target", Variant(u""), false).to_string()});
  }
  return list;
}

// --- Look-ups ---------------------------------------------------------------------------

int32_t TvxTULMManager::find_work_queue(const std::u16string& QueueName,
                                        std::shared_ptr<const TvxTULMWorkQueues>& Snapshot) {
  if (!Snapshot) Snapshot = WorkQueueList();
  const std::u16string_view name = queue_lookup_name(QueueName);
  bool matched = false;
  int32_t index = walk_work_queues(*Snapshot, name, matched);
  // Covers the inactive queue too: the -1 is final and the store is not read again.
  if (matched) return index;
  // Each look-up of an unknown name costs a full read of the store, and an exception of the
  // refresh reaches the caller.
  RefreshWorkQueueList();
  Snapshot = WorkQueueList();
  return walk_work_queues(*Snapshot, name, matched);
}

int32_t TvxTULMManager::GetWorkQueueListId(const std::u16string& QueueName) {
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  return find_work_queue(QueueName, snapshot);
}

// Searches only the list handed in and never refreshes, so the index fits the caller's own copy.
int32_t TvxTULMManager::GetWorkQueueListId(const std::u16string& QueueName, TvxTULMWorkQueues& WorkQueues) {
  bool matched = false;
  return walk_work_queues(WorkQueues, queue_lookup_name(QueueName), matched);
}

TIdType TvxTULMManager::GetWorkQueueId(const std::u16string& QueueName) {
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(QueueName, snapshot);
  // Reads the id from the same snapshot the index came from. Unknown and inactive queues both give
  // an empty id.
  return index < 0 ? TIdType() : (*snapshot)[static_cast<size_t>(index)].Id;
}

namespace {

// Expects user and system in upper case. The first pass looks for a queue of the system that is
// not single-instance and ignores the user; only if there is none does the second pass look for
// the user's own queue. With a matching user queue at index 0 and a shared one at index 1, the
// answer is 1.
int32_t find_sap_work_queue(const TvxTULMWorkQueues& list, const std::u16string& user, const std::u16string& system) {
  for (size_t i = 0; i < list.size(); ++i) {
    const TvxTULMWorkQueue& queue = list[i];
    if (queue.SAP.Active && queue.SAP.LogicalSysName == system && !queue.SingleInstance) return static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const TvxTULMWorkQueue& queue = list[i];
    if (queue.SAP.Active && queue.SAP.UserName == user && queue.SAP.LogicalSysName == system)
      return queue.Active ? static_cast<int32_t>(i) : -1;
  }
  return -1;
}

}  // namespace

int32_t TvxTULMManager::GetSAPWorkQueueListId(const std::u16string& User, const std::u16string& LogicalSystem) {
  // The temporary pointer lives until the end of the statement and keeps the list alive during the
  // search.
  return find_sap_work_queue(*WorkQueueList(), UpperCaseCopy(User), UpperCaseCopy(LogicalSystem));
}

TIdType TvxTULMManager::GetSAPWorkQueueId(const std::u16string& User, const std::u16string& LogicalSystem) {
  // Held in a variable, since the list is read again after the search and a refresh may replace
  // the current one in between.
  const std::shared_ptr<const TvxTULMWorkQueues> snapshot = WorkQueueList();
  const int32_t index = find_sap_work_queue(*snapshot, UpperCaseCopy(User), UpperCaseCopy(LogicalSystem));
  return index < 0 ? TIdType() : (*snapshot)[static_cast<size_t>(index)].Id;
}

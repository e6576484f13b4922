// TvxTULMManager: construction and destruction, the Basics settings, the
// connections of the operations, the log targets and the table names (see
// vx_tulm_manager.h).
#include <exception>
#include <string>
#include <utility>

#include "config/vx_config_manager.h"
#include "foundation/vx_files.h"
#include "platform/db/dialect.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_check_thread.h"
#include "queue/vx_queue_tools.h"
#include "runtime/database_link.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"
#include "tulm/tulm_worker_thread.h"
#include "tulm/vx_tulm_manager.h"

namespace {

constexpr char16_t kTulmBasicsNode[] = u"/velmo/Software/velmo tulm daemon/Basics";
constexpr char16_t kDrevaBasicsNode[] = u"/velmo/Software/velmo Dreva/Basics";
constexpr char16_t kOemStyleNode[] = u"/velmo/Classes/Style/OEM/Quarnel";
// Number of default-constructed entries FTackLocks holds once create has run.
constexpr size_t kInitialTackLocks = 100;

// A folder setting: trimmed and ending with "/"; a missing or blank value
// takes the default (a blank folder would put files below the working
// folder of the process).
std::u16string tulm_folder_setting(const Variant& value, const std::u16string& fallback) {
  // An empty or null Variant becomes blank text first, so it takes the same path as a setting of
  // spaces only.
  const std::u16string text = vx::trim_copy(value.is_empty() || value.is_null() ? u"" : value.to_string());
  // The fallback goes through CheckPathExt too, so callers can append a name directly. A value of
  // "  /data/blobs " gives "/data/blobs/", while "   " gives the fallback.
  return TvxFiles::CheckPathExt(text.empty() ? fallback : text);
}

}  // namespace

// --- Message ------------------------------------------------------------------------

TvxTULMMessage& TvxTULMMessage::operator=(std::u16string Text) {
  // Text arrives by value, so any copy is made before the lock is taken and only the move happens
  // under it.
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = std::move(Text);
  return *this;
}

// Returns a copy made while the lock is held; a reference would let the caller read text_ while
// another thread assigns it.
std::u16string TvxTULMMessage::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

// --- Construction --------------------------------------------------------------------

TvxTULMManager::TvxTULMManager() { create(std::make_shared<vx::TimedCheckTicks>(TvxTULMWorkerThread::kWaitMsecs)); }

// Lets the caller supply the ticks that pace the worker's rounds, in place of the timed ones of
// the default constructor.
TvxTULMManager::TvxTULMManager(std::shared_ptr<vx::CheckTickSource> RoundTicks) { create(std::move(RoundTicks)); }

// A failure raises out of the constructor; the members built so far free
// themselves (the worker, started last, is not running then).
void TvxTULMManager::create(std::shared_ptr<vx::CheckTickSource> round_ticks) {
  Message = u"";
  Version = "3.0.0";
  FConnectionString = TvxVelmo::GetConnectionString(false);
  vx::OpenOptions options;
  options.command_timeout_secs = 0;  // statements wait as long as the database needs
  FConnectionPool = vx::ConnectionPool::shared(vx::system_connection_settings(FConnectionString), options);
  MetaTableName = u"vx_tulm_tacks";
  BlobTableName = u"vx_tulm_blobs";
  BlobDestination = vxBD_FileSystem;
  // This default must be in place before read_settings, which uses BlobPath as its own fallback.
  BlobPath = TvxVelmo::GetDataPath() + u"tulm/";
  FPubTempPath = TvxVelmo::GetPubRootPath() + u"temp/";
  FPubSupplyFolder = TvxVelmo::GetSupplyPath();
  // Also needed before read_settings: it replaces an empty training path.
  FTempPath = TvxVelmo::GetTempPath(false, true);
  FQueueTools = std::make_unique<TvxQueueTools>();
  // Starts as an empty list, not a null pointer, because ImportHotFolders dereferences its
  // snapshot without a check.
  FWorkQueues = std::make_shared<const TvxTULMWorkQueues>();
  FClientCaches = std::make_shared<const TvxClientCaches>();
  SubjectLength = 100;
  // The target of Log is set from outside and not owned here. FConsoleTools below is the manager's
  // own and serves DocLog, so document logging does not depend on this pointer.
  ConsoleTools = nullptr;
  FConsoleTools = std::make_unique<TvxConsoleTools>(false);
  FTackLocks.assign(kInitialTackLocks, TvxTackLock());
  FConfigManager = std::make_unique<TvxConfigManager>(true, u"", u"vx_configuration");
  FConfigManager->RaiseExceptions = true;
  FConfigManager->CacheEnabled = true;
  // Kept before IsConnected is called: the exception prefers the text left by the construction and
  // uses the later Message only when this one is empty.
  const std::u16string construction_message = FConfigManager->Message;
  if (!FConfigManager->IsConnected())
    throw Exception(u"configuration store not available (" +
                    (construction_message.empty() ? FConfigManager->Message : construction_message) + u")");
  // Needs the connected store and the defaults above; the folders are created afterwards because
  // BlobPath and FTrainingPath get their final values here.
  read_settings();
  for (const std::u16string* folder : {&BlobPath, &FPubTempPath, &FPubSupplyFolder, &FTrainingPath})
    TvxFiles::CreatePath(*folder, false);
  // Runs before the worker exists, so its first round already finds the refreshed list.
  RefreshWorkQueueList();
  // The worker receives *this and may use other members at once, so any new member it needs must
  // be set up above this line.
  FWorkerThread = std::make_unique<TvxTULMWorkerThread>(*this, std::move(round_ticks));
}

// The Basics values in their order; the missing ones are written with their
// defaults, except the two folders.
void TvxTULMManager::read_settings() {
  TvxConfigManager& store = *FConfigManager;
  // The last argument decides whether a missing value is written to the store with its default.
  auto value = [&store](const char16_t* node, const char16_t* name, Variant fallback, bool create) {
    return store.GetConfigValue(node, name, fallback, create);
  };
  BlobPath = tulm_folder_setting(value(kTulmBasicsNode, u"BlobPath", Variant(BlobPath), false), BlobPath);
  FInstantTraining = value(kTulmBasicsNode, u"InstantTraining", Variant(true), true).to_bool();
  // An empty text is the stored default and stands for the temp folder, which the next line fills
  // in.
  FTrainingPath = TvxFiles::CheckPathExt(value(kTulmBasicsNode, u"TrainingPath", Variant(u""), true).to_string());
  if (FTrainingPath.empty()) FTrainingPath = FTempPath;
  // GetDrevaXMLCachePath appends to this folder: document AB12 is looked up as AB/AB12.xml below
  // it.
  const std::u16string ocr_default = TvxVelmo::GetDataPath() + u"dreva/cache/";
  FOCRCachePath =
      tulm_folder_setting(value(kDrevaBasicsNode, u"OCRCachePath", Variant(ocr_default), false), ocr_default);
  // Takes the XML of a whole node instead of a single value, so no default is given.
  OEMXML = store.GetNodeXML(kOemStyleNode);
  FStackIdCounter = value(kTulmBasicsNode, u"StackIdCounter", Variant(int32_t{0}), true).to_int32();
  FStackIdTemplate = value(kTulmBasicsNode, u"StackIdTemplate", Variant(u"vx-%stacknum"), true).to_string();
  FStackIdNumLength = value(kTulmBasicsNode, u"StackIdNumLength", Variant(int32_t{6}), true).to_int32();
  StackIdAuto = value(kTulmBasicsNode, u"StackIdAuto", Variant(true), true).to_bool();
  // The default pattern matches "vx-" and six digits, such as vx-000042, in line with the default
  // template and number length. The three are stored separately, so changing one leaves the others
  // as they are.
  StackIdRegEx = value(kTulmBasicsNode, u"StackIdRegEx", Variant(u"vx-\\d{6}"), true).to_string();
  WebImageDPI = value(kTulmBasicsNode, u"WebImageDPI", Variant(int32_t{200}), true).to_int32();
  WebImageCompression = value(kTulmBasicsNode, u"WebImageCompression", Variant(int32_t{75}), true).to_int32();
  WebImageGenerate = value(kTulmBasicsNode, u"WebImageGenerate", Variant(false), true).to_bool();
}

// The explicit resets fix the order whatever the order of declaration in the class. ConsoleTools
// is left alone, as its owner frees it.
TvxTULMManager::~TvxTULMManager() {
  // The worker first: it works with everything else.
  FWorkerThread.reset();
  FQueueTools.reset();
  FConfigManager.reset();
  FConsoleTools.reset();
}

// --- Connections ------------------------------------------------------------------------

vx::PooledConnection TvxTULMManager::CreateMyADOConnection() { return FConnectionPool->acquire(); }

// Works on the connection the caller already holds; none is taken from the pool here.
vx::Statement TvxTULMManager::CreateMyADODataSet(vx::Connection& Connection, std::string SQL) {
  return vx::Statement(Connection, std::move(SQL));
}

// Builds the same kind of statement as CreateMyADODataSet, so the two differ in name only.
vx::Statement TvxTULMManager::CreateMyADOCommand(vx::Connection& Connection, std::string SQL) {
  return vx::Statement(Connection, std::move(SQL));
}

// --- Logging -------------------------------------------------------------------------------

std::u16string TvxTULMManager::Log(TvxLogInfoType Typ, const std::u16string& Msg, const std::u16string& Address,
                                   TDateTime TimeStamp, TvxLogOriginType Origin) {
  // Loaded once, so the null check and the call see the same pointer even if another thread
  // changes it meanwhile. Without a target the message is dropped and the result is empty.
  TvxConsoleTools* target = ConsoleTools.load();
  if (!target) return {};
  return target->Log(Typ, Msg, Address, TimeStamp, Origin);
}

// Short form for entries of this machine: fills in "localhost" as the address.
bool TvxTULMManager::DocLog(TvxLogInfoType LogType, const std::u16string& Msg, const TIdType& DocId,
                            const TIdType& StackId, const std::u16string& User, const std::u16string& Application,
                            const TvxMetaData& MetaData) {
  return DocLog(LogType, Msg, DocId, StackId, u"localhost", User, Application, MetaData);
}

bool TvxTULMManager::DocLog(TvxLogInfoType LogType, const std::u16string& Msg, const TIdType& DocId,
                            const TIdType& StackId, const std::u16string& Address, const std::u16string& User,
                            const std::u16string& Application, const TvxMetaData& MetaData) {
  // An empty user is recorded as SYSTEM; a name of spaces only would pass unchanged.
  return FConsoleTools->DocLog(LogType, Msg, DocId, StackId, Address, User.empty() ? u"SYSTEM" : User, Application,
                               MetaData);
}

// --- Table names ---------------------------------------------------------------------------

namespace {

// A table name cannot be bound as a statement parameter and has to stand in the SQL text itself,
// so anything but a plain identifier raises here.
std::string tulm_table_identifier(const std::u16string& name) {
  const std::string text = vx::utf16_to_utf8(name);
  if (!vx::is_plain_identifier(text)) throw Exception("invalid table name");
  return text;
}

}  // namespace

// Checked at each call and not once at construction, so a name assigned to MetaTableName later is
// covered as well.
std::string TvxTULMManager::meta_table() const { return tulm_table_identifier(MetaTableName); }

std::string TvxTULMManager::blob_table() const { return tulm_table_identifier(BlobTableName); }

// --- Test seams ------------------------------------------------------------------------------

uint64_t TvxTULMManager::WorkerRounds() const { return FWorkerThread ? FWorkerThread->Rounds() : 0; }

#include "bench/pipeline_bench_install.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "config/vx_config_manager.h"
#include "daemon/default_key_ring.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "queue/queue_checksum.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"

namespace vx::bench {
namespace {

constexpr int kFields = 20;
constexpr size_t kBlobBytes = 64 * 1024;
const std::u16string kBasics = u"/velmo/Software/velmo kesp daemon/Basics";

std::string read_binary(const std::string& path) {
  std::string bytes;
  if (!vx::read_whole_file(path, bytes)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// 64 KiB that differ per document and blob (no file is a copy of another).
std::string blob_bytes(int number, int blob) {
  std::string bytes(kBlobBytes, '\0');
  uint32_t state = static_cast<uint32_t>(number * 131 + blob * 7 + 1);
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The record of document `number`: 20 text fields (DocNo unique), the
// export service and both schemes.
TDocumentQueueRecord document_record(const std::string& id, const std::string& stack_id, int number) {
  TDocumentQueueRecord record;
  InitQueueRecord(record);
  record.Id = TIdType(id);
  record.StackId = TIdType(stack_id);
  record.State = vxQS_Idle;
  record.Task = vxQT_Export;
  record.UserName = u"anna";
  record.Client = u"host7";
  record.Project = u"invoices";
  record.ExportService = u"Exp";
  record.ScriptScheme = u"Pre";
  record.PostScriptScheme = u"Post";
  record.Destination = u"dest";
  const std::u16string n = vx::utf8_to_utf16(std::to_string(number));
  AddQueueRecordMetaField(record, u"DocNo", u"D-" + n, 100, false);
  for (int f = 1; f < kFields; ++f)
    AddQueueRecordMetaField(record, u"Field" + vx::utf8_to_utf16(std::to_string(f)),
                            u"value " + vx::utf8_to_utf16(std::to_string(f)) + u" of document " + n, 100, false);
  return record;
}

void add_blob(TDocumentQueueRecord& record, int number, int blob) {
  // Names of their own: the blob folder's free-name search stays short.
  const std::u16string name =
      u"d" + vx::utf8_to_utf16(std::to_string(number)) + u"b" + vx::utf8_to_utf16(std::to_string(blob));
  AddQueueRecordBlob(record, u"", name, blob_bytes(number, blob), u"", u".pdf", false, u"", u"Invoice", "", -1, -1,
                     vxCM_None);
}

void store_fake_export_engine(TvxConfigManager& store) {
  const std::string bytes = read_binary(VX_FAKE_ENGINE_PATH);
  const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/";
  const std::pair<std::u16string, Variant> values[] = {
      {u"LibraryName Linux64", Variant(u"fake_engine.so")},
      {u"LibraryHash Linux64", Variant(TvxMD5::GetMD5FromString(bytes))},
      {u"LibraryData Linux64", Variant(TvxBase64::StrToBase64(bytes, false))},
      // No "log" key: the fake answers at once and writes nothing.
      {u"LibraryConfig", Variant(u"")},
      {u"UnicodeSupport", Variant(true)},
  };
  for (const auto& [name, value] : values)
    if (!store.SetConfigValue(node, name, value)) throw std::runtime_error("cannot store the fake export engine");
}

void store_script_scheme(TvxConfigManager& store, const std::u16string& name, const std::u16string& script) {
  if (!store.SetConfigValue(u"/velmo/Scripts/" + name, u"Script", Variant(script)) ||
      !store.SetConfigValue(u"/velmo/Schemes/Scripting/" + name + u"/main", u"ScriptName", Variant(name)) ||
      !store.SetConfigValue(u"/velmo/Schemes/Scripting/" + name, u"Steps", Variant(u"main")))
    throw std::runtime_error("cannot store the script scheme " + vx::utf16_to_utf8(name));
}

// One row of the template document as read back: its values by column.
struct TemplateRow {
  std::vector<std::string> columns;
  std::vector<int> types;
  std::vector<std::u16string> texts;
  std::vector<int64_t> integers;
  std::vector<double> reals;
  std::vector<std::string> blobs;
  std::u16string link;  // BLOBLINK
};

void replace_occurrences(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  for (size_t at = text.find(from); !from.empty() && at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The seeded database through the sqlite3 C interface (the bench's own
// connection, the daemon's settings).
class SeedDatabase {
 public:
  explicit SeedDatabase(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file);
    sqlite3_busy_timeout(db_, 30000);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  ~SeedDatabase() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  SeedDatabase(const SeedDatabase&) = delete;
  SeedDatabase& operator=(const SeedDatabase&) = delete;

  std::vector<TemplateRow> rows_of(const std::string& id) {
    std::vector<TemplateRow> rows;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db_, "SELECT * FROM vx_queue WHERE ID = ?1 ORDER BY SUBID", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(select) == SQLITE_ROW) {
      TemplateRow& row = rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(select); ++c) {
        row.columns.emplace_back(sqlite3_column_name(select, c));
        row.types.push_back(sqlite3_column_type(select, c));
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(select, c));
        row.texts.emplace_back(text ? text : u"");
        row.integers.push_back(sqlite3_column_int64(select, c));
        row.reals.push_back(sqlite3_column_double(select, c));
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, c));
        row.blobs.emplace_back(bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(select, c))) : "");
        if (row.columns.back() == "BLOBLINK") row.link = row.texts.back();
      }
    }
    sqlite3_finalize(select);
    if (rows.empty()) throw std::runtime_error("the template document has no rows");
    return rows;
  }

  void begin() { sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
  void commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("cannot commit the seeded rows: ") + sqlite3_errmsg(db_));
  }

  // Inserts the row with the texts swapped, KEYHASH and CHECKSUM (where the
  // template has them) the document's own; the new BLOBLINK (empty when
  // none).
  std::u16string insert_clone(const TemplateRow& row,
                              const std::vector<std::pair<std::u16string, std::u16string>>& swaps,
                              const TIdType& key_hash, const TIdType& id) {
    if (!insert_) {
      std::string columns, values;
      for (size_t c = 0; c < row.columns.size(); ++c) {
        columns += (c ? ", " : "") + row.columns[c];
        values += (c ? ", ?" : "?") + std::to_string(c + 1);
      }
      const std::string sql = "INSERT INTO vx_queue (" + columns + ") VALUES (" + values + ")";
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare the seeding: ") + sqlite3_errmsg(db_));
    }
    std::u16string link;
    std::u16string meta_data;
    size_t checksum_column = row.columns.size();
    for (size_t c = 0; c < row.columns.size(); ++c) {
      const int index = static_cast<int>(c + 1);
      const std::string& column = row.columns[c];
      if (row.types[c] == SQLITE_TEXT) {
        std::u16string text = row.texts[c];
        for (const auto& [from, to] : swaps) replace_occurrences(text, from, to);
        if (column == "KEYHASH" && !text.empty()) text = key_hash.text();
        if (column == "BLOBLINK") link = text;
        if (column == "METADATA") meta_data = text;
        if (column == "CHECKSUM" && !text.empty()) checksum_column = c;
        sqlite3_bind_text16(insert_, index, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
      } else if (row.types[c] == SQLITE_INTEGER) {
        sqlite3_bind_int64(insert_, index, row.integers[c]);
      } else if (row.types[c] == SQLITE_FLOAT) {
        sqlite3_bind_double(insert_, index, row.reals[c]);
      } else if (row.types[c] == SQLITE_BLOB) {
        sqlite3_bind_blob64(insert_, index, row.blobs[c].data(), row.blobs[c].size(), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(insert_, index);
      }
    }
    if (checksum_column < row.columns.size()) {
      const std::u16string checksum = vx::queue_record_checksum(id, meta_data).text();
      sqlite3_bind_text16(insert_, static_cast<int>(checksum_column + 1), checksum.data(),
                          static_cast<int>(checksum.size() * 2), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("cannot seed a row: ") + sqlite3_errmsg(db_));
    return link;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

SeededDocument seeded_document(const std::string& id, const std::string& stack_id, int number,
                               const std::vector<TemplateRow>& rows, const std::vector<std::u16string>& links) {
  SeededDocument document;
  document.id = id;
  document.stack_id = stack_id;
  document.doc_no = u"D-" + vx::utf8_to_utf16(std::to_string(number));
  document.blob_links = links;
  for (const TemplateRow& row : rows) {
    if (!row.link.empty()) document.blob_links.push_back(row.link);
    for (size_t c = 0; c < row.columns.size(); ++c)
      if (row.columns[c] == "KEYHASH" && document.key_hash.empty()) document.key_hash = vx::utf16_to_utf8(row.texts[c]);
  }
  return document;
}

}  // namespace

PipelineInstall::PipelineInstall(const std::string& name, const PipelineSettings& settings,
                                 const std::u16string& database)
    : database_(database) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("vx-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temp folder");
  root_ = pattern + "/";
  for (const char* folder : {"cfg", "data/blobs", "registry", "lock", "data-home", "tmp", "hot", "log"})
    std::filesystem::create_directories(root_ + folder);
  setenv("VELMOSYS", root_.c_str(), 1);
  setenv("VX_REGISTRY_DIR", (root_ + "registry/").c_str(), 1);
  setenv("VX_LOCK_DIR", (root_ + "lock/").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "data-home").c_str(), 1);
  unsetenv("VX_KEYRING");
  unsetenv("VX_INSTANCETOKEN");
  vx::ReplaceOptions key_ring_options;
  key_ring_options.mode = 0600;
  if (!vx::replace_file(root_ + "cfg/vxkeyring.json", default_key_ring_json(), key_ring_options))
    throw std::runtime_error("cannot write the key ring");
  TvxTools::CreateUDLFile(vx::utf8_to_utf16(root_ + "cfg/vxsyscfg.udl"), connection_string());
  {
    vx::Connection connection;
    vx::OpenOptions options;
    options.create_missing = true;
    vx::open_system_database(connection, connection_string(), options);
    vx::create_system_tables(connection);
  }
  TvxConfigManager store(false, connection_string(), u"vx_configuration");
  if (!store.IsConnected()) throw std::runtime_error("cannot open the store: " + vx::utf16_to_utf8(store.Message));
  store_fake_export_engine(store);
  store_script_scheme(store, u"Pre", u"vxDocument.AllowProcessing := True;");
  store_script_scheme(store, u"Post", u"vxDocument.Message := '';");
  const std::pair<std::u16string, Variant> basics[] = {
      {u"ProcessInterval", Variant(int32_t(1))},
      {u"HotFolderInterval", Variant(int32_t(1))},
      {u"QueueStackSize", Variant(settings.queue_stack_size)},
      {u"IndexLog", Variant(settings.index_log)},
      {u"StackProcessing", Variant(settings.stack_processing)},
      {u"MergeIdenticalDocuments", Variant(settings.merge_identical)},
      {u"UploadEnabled", Variant(settings.upload_enabled)},
      {u"BlobPath", Variant(vx::utf8_to_utf16(root_ + "data/blobs/"))},
  };
  for (const auto& [value_name, value] : basics)
    if (!store.SetConfigValue(kBasics, value_name, value))
      throw std::runtime_error("cannot write " + vx::utf16_to_utf8(value_name));
  // Served on loopback only.
  store.SetConfigValue(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
  if (settings.hot_folder) {
    const std::u16string node = u"/velmo/Software/velmo kesp daemon/Hot folders/Bench";
    store.SetConfigValue(node, u"Active", Variant(true));
    store.SetConfigValue(node, u"Path", Variant(vx::utf8_to_utf16(hot_folder() + "*.xml")));
  }
}

PipelineInstall::~PipelineInstall() {
  if (getenv("VX_BENCH_KEEP")) return;
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

std::u16string PipelineInstall::connection_string() const {
  if (!database_.empty()) return database_;
  return u"Provider=SQLite;Data Source=data/vxkesp.db";
}

std::u16string PipelineInstall::shared_connection_string() const {
  if (!database_.empty()) return database_;
  return vx::utf8_to_utf16("Provider=SQLite;Data Source=\"" + database_file() + "\"");
}

void PipelineInstall::set_value(const std::u16string& node, const std::u16string& name, const Variant& value) const {
  TvxConfigManager store(false, connection_string(), u"vx_configuration");
  if (!store.IsConnected() || !store.SetConfigValue(node, name, value))
    throw std::runtime_error("cannot write " + vx::utf16_to_utf8(node + u"/" + name));
}

std::vector<SeededDocument> PipelineInstall::seed(int count, int blobs, int first_number, int stack_size,
                                                  std::chrono::steady_clock::time_point deadline) {
  std::vector<SeededDocument> documents;
  if (count <= 0) return documents;
  if (!database_.empty()) return seed_through_manager(count, blobs, first_number, stack_size, deadline);
  documents.reserve(static_cast<size_t>(count));
  const std::string blob_folder = root_ + "data/blobs/";
  // The first document through the queue manager's create path.
  const std::string template_id = TvxTools::CreateId().str();
  const std::string template_stack = TvxTools::CreateId().str();
  {
    TvxQueueManager queue;
    queue.BlobPath = vx::utf8_to_utf16(blob_folder);
    TDocumentQueueRecord record = document_record(template_id, template_stack, first_number);
    for (int b = 1; b <= blobs; ++b) add_blob(record, first_number, b);
    if (!queue.CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"bench"))
      throw std::runtime_error("cannot seed a document: " + vx::utf16_to_utf8(queue.Message));
  }
  SeedDatabase db(database_file());
  const std::vector<TemplateRow> rows = db.rows_of(template_id);
  documents.push_back(seeded_document(template_id, template_stack, first_number, rows, {}));
  if (documents.front().key_hash !=
      CalcQueueRecordKeyHash(document_record(template_id, template_stack, first_number).MetaData).str())
    throw std::runtime_error("the key hash of the seeded rows is not the one of their metadata");
  std::map<std::u16string, std::string> blob_files;
  for (const TemplateRow& row : rows)
    if (!row.link.empty()) blob_files[row.link] = read_binary(blob_folder + vx::utf16_to_utf8(row.link));

  // The others: the same rows as the manager writes them, with the
  // document's own ids, numbers, key hash, digest and blob files, in one
  // transaction.
  const std::u16string template_number = vx::utf8_to_utf16(std::to_string(first_number));
  std::string stack_id = template_stack;
  db.begin();
  for (int i = 1; i < count && std::chrono::steady_clock::now() < deadline; ++i) {
    const int number = first_number + i;
    if (stack_size <= 1 || i % stack_size == 0) stack_id = TvxTools::CreateId().str();
    const std::string id = TvxTools::CreateId().str();
    const std::vector<std::pair<std::u16string, std::u16string>> swaps = {
        {vx::utf8_to_utf16(template_id), vx::utf8_to_utf16(id)},
        {vx::utf8_to_utf16(template_stack), vx::utf8_to_utf16(stack_id)},
        {template_number, vx::utf8_to_utf16(std::to_string(number))}};
    const TIdType key_hash = CalcQueueRecordKeyHash(document_record(id, stack_id, number).MetaData);
    std::vector<std::u16string> links;
    for (const TemplateRow& row : rows) {
      const std::u16string link = db.insert_clone(row, swaps, key_hash, TIdType(id));
      if (link.empty()) continue;
      links.push_back(link);
      const std::string file = blob_folder + vx::utf16_to_utf8(link);
      if (!vx::write_exclusive_file(file, blob_files[row.link], 0644)) throw std::runtime_error("cannot write " + file);
    }
    documents.push_back(seeded_document(id, stack_id, number, {}, links));
    documents.back().key_hash = key_hash.str();
  }
  db.commit();
  return documents;
}

std::vector<SeededDocument> PipelineInstall::seed_through_manager(int count, int blobs, int first_number,
                                                                  int stack_size,
                                                                  std::chrono::steady_clock::time_point deadline) {
  std::vector<SeededDocument> documents;
  TvxQueueManager queue;
  queue.BlobPath = vx::utf8_to_utf16(root_ + "data/blobs/");
  vx::Connection connection;
  vx::open_system_database(connection, connection_string(), vx::OpenOptions{});
  std::string stack_id;
  for (int i = 0; i < count && (i == 0 || std::chrono::steady_clock::now() < deadline); ++i) {
    const int number = first_number + i;
    if (stack_size <= 1 || i % stack_size == 0) stack_id = TvxTools::CreateId().str();
    const std::string id = TvxTools::CreateId().str();
    TDocumentQueueRecord record = document_record(id, stack_id, number);
    for (int b = 1; b <= blobs; ++b) add_blob(record, number, b);
    if (!queue.CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"bench"))
      throw std::runtime_error("cannot seed a document: " + vx::utf16_to_utf8(queue.Message));
    SeededDocument& document = documents.emplace_back();
    document.id = id;
    document.stack_id = stack_id;
    document.doc_no = u"D-" + vx::utf8_to_utf16(std::to_string(number));
    const vx::ResultSet rows =
        vx::Statement(connection, "SELECT KEYHASH, BLOBLINK FROM vx_queue WHERE ID = :ID ORDER BY SUBID")
            .bind("ID", Variant(vx::utf8_to_utf16(id)))
            .query();
    for (size_t r = 0; r < rows.row_count(); ++r) {
      if (document.key_hash.empty()) document.key_hash = vx::utf16_to_utf8(rows.text(r, "KEYHASH"));
      if (const std::u16string link = rows.text(r, "BLOBLINK"); !link.empty()) document.blob_links.push_back(link);
    }
  }
  return documents;
}

std::string PipelineInstall::document_xml(const std::string& id, int number) {
  TDocumentQueueRecord record = document_record(id, TvxTools::CreateId().str(), number);
  add_blob(record, number, 1);
  TvxQueueTools tools;
  std::string xml;
  if (!tools.CreateDocumentXML(record, xml, true))
    throw std::runtime_error("cannot write a document xml: " + vx::utf16_to_utf8(tools.Message));
  return xml;
}

void PipelineInstall::copy_database(const std::string& file) const {
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  bool done = false;
  if (sqlite3_open_v2(database_file().c_str(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_open_v2(file.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
    if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
      done = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      sqlite3_backup_finish(backup);
    }
  }
  if (done) sqlite3_exec(target, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_close(target);
  sqlite3_close(source);
  if (!done) throw std::runtime_error("cannot copy the database to " + file);
}

}  // namespace vx::bench

// TvxEngineManager: the engine plug-ins of one process. It takes each
// engine's library from the configuration store into its engine folder,
// keeps the engines in its list, loads and starts them and calls their entry
// point, recovering from a fault inside a library. The daemon makes one and
// shares it between its threads.
// Internally locked by three recursive locks, always taken in this order:
// RecognitionLock, EngineCallLock, EngineListLock (a thread takes a lock only
// while it holds none later in the order, or holds that lock already); the
// leaf lock BlobTemplateLock may be taken under any of them.
// EngineCallLock serialises every entry-point call and every operation that
// loads, replaces or frees a library; EngineListLock guards the list.
// Message is per calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engines/engine_records.h"
#include "engines/scheme_records.h"
#include "engines/thread_message.h"
#include "engines/userexit_result.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/dynlib/guarded_buffer.h"
#include "platform/sysutils/format_settings.h"
#include "platform/variant/variant.h"

class TvxConfigManager;
class TvxConsoleTools;

class TvxEngineManager {
 public:
  // Reads the settings of "/velmo/Software/Basics/Common" (creating missing
  // ones). Raises "error loading configmanager engine version 5.4.0(...)"
  // when the configuration store cannot be reached.
  TvxEngineManager();
  // Finalizes every engine (shutdown), then frees everything; errors are
  // swallowed.
  ~TvxEngineManager();
  TvxEngineManager(const TvxEngineManager&) = delete;
  TvxEngineManager& operator=(const TvxEngineManager&) = delete;

  // --- Registry (engine_manager.cpp, engine_download.cpp) ------------------------
  // Makes the engine usable: writes its library from the store when the
  // local file is missing or differs, registers it when asked and
  // initializes it. False only for an error; Message tells what happened.
  bool DownloadEngine(const std::u16string& EngineName, TEngineType EngineType, const std::u16string& EnginePath,
                      bool AutoRegister, const std::u16string& InitString);
  // The same into DefEnginePath, registering, without InitString.
  bool DownloadEngine(const std::u16string& EngineName, TEngineType EngineType);
  // Appends an entry (no check for one of the same kind and name).
  bool RegisterEngine(const std::u16string& Name, const TIdType& Id, const std::u16string& Description,
                      const std::u16string& LibPath, const std::u16string& Config, const std::u16string& Script,
                      TDateTime CreaDate, TDateTime ChangeDate, const std::string& Hash,
                      const std::u16string& RootKey, TEngineType EngineType, bool UnicodeSupport);
  // Finalizes the engine and clears Registered; the entry stays.
  bool UnRegisterEngine(int32_t Id);
  // The first engine of the kind whose upper-cased name equals the trimmed,
  // upper-cased EngineName; -1 when there is none.
  int32_t GetEngineIntId(TEngineType EngineType, const std::u16string& EngineName);
  static std::u16string GetEngineConfigPathFromType(TEngineType EType);
  // Every node below the kind's folder, at any depth, relative to it in
  // display form ("/A", "/B", "/B/C").
  bool GetEngineList(TEngineType EType, TStrings& List);
  // Every engine and every cached scheme is checked against the store on
  // its next use (takes SchemeLock alone, then EngineListLock).
  void ForceUpdate();
  // Deletes every file of DefEnginePath (no sub-folders); always true.
  bool ClearPluginPath();

  // --- Field and blob lists, blob name templates ---------------------------------------
  // (engine_lists.cpp, engine_blob_names.cpp)
  // Appends one field (no search for one of the same name); an empty Field
  // appends nothing. False only for an error.
  bool AddIndex(TvxDocumentFields& IndexList, const std::u16string& Field, const Variant& Value, uint16_t VarType,
                double Confidence, int32_t Page, const TRelRect& Zone);
  // The same with Page 0 and an all-zero zone.
  bool AddIndex(TvxDocumentFields& IndexList, const std::u16string& Field, const Variant& Value, uint16_t VarType,
                double Confidence);
  // Fills the first removed slot, else appends one: Name defaults to the
  // file's stem, Extension and MimeType come upper-cased from FileName, Size
  // and Attributes from the file (from Data, with Attributes 0, when Data is
  // not empty). False for an error; an appended slot then stays removed.
  bool AddBlob(TvxDocumentBlobs& BlobList, const std::u16string& FileName, const std::u16string& Name,
               const std::u16string& DocType, const std::string& Data, TvxDataOrigin Origin);
  // The same with an empty DocType.
  bool AddBlob(TvxDocumentBlobs& BlobList, const std::u16string& FileName, const std::u16string& Name,
               const std::string& Data, TvxDataOrigin Origin);
  // Marks the slot removed (DocType and Attributes stay); the file is not
  // touched. False when BlobId is no index of the list.
  bool RemoveBlob(TvxDocumentBlobs& BlobList, int32_t BlobId);
  // Squeezes the removed slots out, keeping the order; always true.
  bool CondenseBlobList(TvxDocumentBlobs& BlobList);
  // The name templates of the conversion. They read BlobNamePrefix and
  // BlobNameFields and write or read BlobNamePlaceholders, each under
  // EngineCallLock.
  // The default blob name and view name templates. Scripts of any thread
  // change them on the shared manager while conversions read them, so they
  // are read and written under BlobTemplateLock, a leaf lock (held while
  // one text is copied, nothing taken under it).
  std::u16string GetDefaultBlobNameTemplate();
  void SetDefaultBlobNameTemplate(const std::u16string& Template);
  std::u16string GetDefaultBlobViewNameTemplate();
  void SetDefaultBlobViewNameTemplate(const std::u16string& Template);
  // Builds BlobNamePlaceholders: "firstfilename", "firstviewname" and every
  // named field of BlobNameFields (exchange form), longest names first.
  void BuildBlobNamePlaceholders(const std::u16string& FirstFileName, const std::u16string& FirstViewName);
  // Replaces every "%" + name of BlobNamePlaceholders (any case) by its value.
  std::u16string ApplyBlobNamePlaceholders(const std::u16string& Template);
  // Builds and applies the placeholders, then the default ones (%date,
  // %time, %guid ...).
  std::u16string ExpandBlobNameTemplate(const std::u16string& Template, const std::u16string& FirstFileName,
                                        const std::u16string& FirstViewName);
  // The view name of the Index-th result file of a naming loop (from 0):
  // DefaultBlobViewNameTemplate expanded, with BlobNamePrefix and "-" +
  // (Index + 1) added from the second file on.
  std::u16string GetBlobViewName(int32_t Index, const std::u16string& FileName, const std::u16string& ViewName);

  // --- Conversion, export and user exit --------------------------------------------------
  // (engine_conversion.cpp, engine_export.cpp, engine_userexit.cpp)
  // Each holds EngineCallLock for its whole code sequence and leaves its
  // result or error text in Message.
  // The display form of a value for export engines of interface versions
  // other than 2 to 4, with v4FormatSettings; "" when it cannot be converted.
  std::u16string FormatFieldValue(const Variant& Value, uint16_t VarType);
  // Converts the active blobs of BlobList; on success BlobList holds the
  // results (and the kept input files). An empty OutPath means the
  // installation's temporary folder. An empty BlobList without AllowNoBlobs
  // answers true at once, leaving Message as it was.
  bool ExecuteConversion(int32_t EngineId, const std::u16string& OutPath, const std::u16string& BlobNamePrefix,
                         TvxDocumentFields& IndexList, TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList,
                         bool RetainOriginal, bool StackStart, bool StackEnd, bool AllowNoBlobs);
  // By engine name: downloads the engine and raises Message when that
  // fails, raises "engine <name> not found" when it is not registered, then
  // the form above with OutPath and BlobNamePrefix empty.
  bool ExecuteConversion(const std::u16string& Engine, TvxDocumentFields& IndexList, TvxMetaTableData& PosData,
                         TvxDocumentBlobs& BlobList, bool RetainOriginal, bool StackStart, bool StackEnd,
                         bool AllowNoBlobs);
  // Hands the document to an export engine. EngineBuffer goes in with code
  // 160 and is replaced by the answer to code 170. With DeleteFiles and the
  // engine's consent (code 550) the blob files are deleted afterwards, and
  // with DelOnError also when the export fails.
  bool ExecuteExport(int32_t EngineId, TvxDocumentFields& IndexList, TvxDocumentBlobs& BlobList,
                     TvxMetaTableData& PosData, const std::u16string& Destination, const std::u16string& Subject,
                     bool DeleteFiles, bool DelOnError, std::u16string& EngineBuffer, const std::string& StackId,
                     bool StackStart, bool StackEnd, const std::string& DocId);
  // By engine name, like the conversion; never deletes files.
  bool ExecuteExport(const std::u16string& Engine, TvxDocumentFields& IndexList, TvxMetaTableData& PosData,
                     TvxDocumentBlobs& BlobList, std::u16string& EngineBuffer, const std::u16string& Destination,
                     const std::u16string& Subject);
  // Fills Value of every entry of ResultSet with the user exit's answer.
  bool ExecuteUserexit(int32_t EngineId, const std::u16string& CallingField, TvxUserexitResultSet& ResultSet);
  // The export engine's output folder (code 120) with a trailing "/",
  // created when missing; "" on failure.
  std::u16string GetExportPath(int32_t EngineId);

  // --- Conversion, export and mapping schemes ------------------------------------------
  // (engine_scheme_cache.cpp, engine_scheme_load.cpp, engine_conversion_scheme.cpp,
  // engine_export_scheme.cpp, engine_scheme_sort.cpp, engine_mapping_scheme.cpp)
  // These take SchemeLock (lookups shared, loads, additions and clears
  // alone); a run loads under it and then works on a copy of the scheme.
  // SchemeLock comes before the locks above: never call these while holding
  // ScopeEngineCalls().
  // The index of the cached scheme whose SORTL equals the trimmed,
  // upper-cased name; -1 when it is not cached.
  int32_t GetConversionSchemeIntId(const std::u16string& Scheme);
  int32_t GetExportSchemeIntId(const std::u16string& Scheme);
  int32_t GetMappingSchemeIntId(const std::u16string& Scheme);
  // (Re)load a scheme from "/velmo/Schemes/..." into its cache, downloading
  // the engines of its steps; a cached, initialized scheme without Update is
  // not read again. False with "error loading ... scheme definition <name>
  // (...)" in Message.
  bool LoadConversionScheme(const std::u16string& Scheme);
  bool LoadExportScheme(const std::u16string& Scheme);
  bool LoadMappingScheme(const std::u16string& Scheme);
  // Append one step to a cached scheme after downloading its engine; false
  // when the engine is not found after the download; raises on an empty
  // engine name and a failed download.
  bool AddConversionMapping(int32_t SchemeId, const std::u16string& SourceExtension, const std::u16string& MimeType,
                            bool RetainOriginal, const std::u16string& Engine);
  bool AddExportStep(int32_t SchemeId, const std::u16string& Exportservice, const std::u16string& FieldMappingScheme,
                     const std::u16string& Destination);
  // Empty a cache; always true.
  bool ClearConversionSchemes();
  bool ClearExportSchemes();
  bool ClearMappingSchemes();
  // Sends the matching blobs of BlobList to each mapping's engine in turn
  // (later mappings see earlier results), condenses and orders the list.
  // OutPath empty: the installation's temporary folder.
  bool ExecuteConversionScheme(const std::u16string& Scheme, const std::u16string& OutPath,
                               const std::u16string& BlobNamePrefix, TvxDocumentFields& IndexList,
                               TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList, bool StackStart, bool StackEnd,
                               bool AllowNoBlobs);
  bool ExecuteConversionScheme(const std::u16string& Scheme, TvxDocumentFields& IndexList, TvxMetaTableData& PosData,
                               TvxDocumentBlobs& BlobList, bool StackStart, bool StackEnd, bool AllowNoBlobs);
  // Runs the export steps from the one named by Step (the first when none
  // is), each on its own copies of the blobs in a work folder when two or
  // more steps run. On failure Step names the failed step.
  bool ExecuteExportScheme(const std::u16string& Scheme, std::u16string& Step, TvxDocumentFields& IndexList,
                           TvxDocumentBlobs& BlobList, TvxMetaTableData& PosData, const std::u16string& Destination,
                           const std::u16string& Subject, bool DeleteFiles, bool DelOnError,
                           std::u16string& EngineBuffer, const std::string& StackId, bool StackStart, bool StackEnd,
                           const std::string& DocId);
  // DeleteFiles false, DelOnError true, no stack and no document id.
  bool ExecuteExportScheme(const std::u16string& Scheme, std::u16string& Step, TvxDocumentFields& IndexList,
                           TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList, std::u16string& EngineBuffer,
                           const std::u16string& Destination, const std::u16string& Subject);
  // Orders a condensed blob list by the scheme's sort attribute (stable),
  // then groups it by the scheme's blob priorities. Stateless.
  static void SortSchemeBlobs(const TConversionScheme& Scheme, TvxDocumentBlobs& BlobList);
  // Copies with the names of the cached mapping scheme; raises "invalid
  // mapping scheme id" for an index outside the cache.
  TvxDocumentFields ApplyMappingScheme(int32_t SchemeId, const TvxDocumentFields& IndexList);
  TvxMetaTableData ApplyMappingScheme(int32_t SchemeId, const TvxMetaTableData& PosData);

  // --- Recognition (engine_recognition.cpp, engine_zone_reading.cpp) -----------------------
  // Recognitions hold RecognitionLock from start to end, so they run one at
  // a time. Both leave their result or error text in Message.
  // The text of one zone: codes 110, 112, 120 and 200 (whose answer is
  // RecoResult) under EngineCallLock, then, with the lock released, the
  // engine's field script and the caller's FieldScript (when not blank).
  // False for a bad id ("bad engineid selected"), another kind of engine
  // ("wrong engine type selected"), a failed call, a script that fails or
  // sets StopReco; RecoResult then keeps what it held.
  bool ExecuteRecognition(int32_t EngineId, const std::u16string& ImageFile, const TRect& Area,
                          TvxLengthUnit LengthUnit, const std::string& FieldScript, std::u16string& RecoResult);
  // By name: downloads the recognition engine first; never runs a caller's
  // field script.
  bool ExecuteRecognition(const std::u16string& Engine, const std::u16string& ImageFile, const TRect& Area,
                          TvxLengthUnit LengthUnit, std::u16string& RecoResult);
  // Every zone the engine finds on the image: codes 110, 250, 300 (the zone
  // count) and one 310 per zone, with the engine's field script run on each
  // zone's text, all under EngineCallLock. A count that is no whole number
  // or negative fails ("recognition engine returned an invalid zone count
  // (...)"); on failure SCOZones keeps the zones filled so far.
  bool ExecuteSCORecognition(int32_t EngineId, const std::u16string& ImageFile, TvxSCOZones& SCOZones);

  // --- Library binding and calls (engine_calls.cpp) ---------------------------------
  bool InitializeEngine(int32_t Id, const std::u16string& InitString);
  bool FinalizeEngine(int32_t Id, bool ShutDown);
  bool FinalizeEngines(bool ShutDown);
  bool ReInitializeEngine(int32_t Id);
  // One call: 0, the engine's non-zero result, or -1 when the call failed
  // without one (bad id, fault inside the library).
  int32_t ExecEngineFuncEx2(int32_t EngineId, int32_t fCode, const std::u16string& Value, std::u16string& fResult,
                            std::u16string& fMsg);
  bool ExecEngineFuncEx(int32_t EngineId, int32_t fCode, const std::u16string& Value, std::u16string& fResult,
                        std::u16string& fMsg);
  bool ExecEngineFunc(int32_t EngineId, int32_t fCode, const std::u16string& Value, std::u16string& fResult);
  // Codes 110, 800 and 850; the answer of 850 becomes Config (in memory
  // only) and the result. Raises on any failure.
  std::u16string ConfigureEngine(int32_t EngineId);
  // The exported names of an ELF shared object in symbol-table order;
  // empty for anything else.
  static std::vector<std::u16string> GetLibraryExportNames(const std::u16string& LibPath);
  // The library exports "vxSTDCALLSupport" (any case).
  static bool SupportsStdCall(const std::u16string& LibPath);

  // Holds EngineCallLock for the scope: a whole sequence of engine calls
  // that no other thread may interleave.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> ScopeEngineCalls() {
    return std::unique_lock<std::recursive_mutex>(EngineCallLock);
  }

  // --- Fields, in order ----------------------------------------------------------
  uint32_t EngineLeaseTime = 0;
  std::recursive_mutex EngineListLock;
  std::recursive_mutex RecognitionLock;
  std::recursive_mutex EngineCallLock;
  std::unique_ptr<TvxConfigManager> ConfigManager;
  TEngines Engines;
  vx::ThreadMessage Message;
  std::string Version;
  std::u16string DefEnginePath;
  int32_t MaxSingleBlobNameLen = 0;
  int32_t MaxOutputBlobNameLen = 0;
  std::u16string DefaultBlobNameTemplate;
  std::u16string DefaultBlobViewNameTemplate;
  // Guards the two templates above once threads share the manager.
  std::mutex BlobTemplateLock;
  TFormatSettings v4FormatSettings;
  TvxConsoleTools* ConsoleTools = nullptr;  // not owned; no log lines while unset
  // The OriginalFilename of the outside capture system's export engine,
  // whose versions before 5.4 are refused; empty: no check.
  std::u16string CaptureExportLibraryName;
  // Makes the object that loads and calls one library (the in-process form
  // by default).
  std::function<std::unique_ptr<vx::dynlib::IEngineLibrary>()> LibraryFactory;
  // Conversions: the blob name prefix, fields and placeholders of the
  // running conversion (under EngineCallLock).
  std::u16string BlobNamePrefix;
  TvxDocumentFields BlobNameFields;
  // "name=value" texts, longest names first (BuildBlobNamePlaceholders).
  std::vector<std::u16string> BlobNamePlaceholders;

  // The scheme caches and their lock, taken before all the locks above and
  // never by a thread that holds EngineCallLock.
  TConversionSchemes ConversionSchemes;
  TExportSchemes ExportSchemes;
  TMappingSchemes MappingSchemes;
  std::shared_mutex SchemeLock;

 private:
  struct CallOutcome;
  void destroy() noexcept;
  bool valid_id(int32_t id);
  CallOutcome call_entry(TEngine& engine, int32_t code, const std::u16string& value);
  void bind_entry(TEngine& engine);
  void log_debug(const std::u16string& text);
  // Helpers of the lists, conversions, exports and user exits.
  struct ConversionRun;
  // Adds a result (or kept input) file of a conversion to BlobList, moving
  // or copying it to a free name in OutPath unless it is directly there;
  // raises when that fails.
  void AddResultBlob(ConversionRun& run, int32_t Index, const std::u16string& FileName, const std::u16string& ViewName,
                     bool Move);
  // The checks before a conversion, export or user exit: id, kind,
  // Registered, Initialized; raises the refusal. `kind_text` is the text of
  // a wrong kind.
  TEngine& checked_engine(int32_t id, TEngineType type, const char* kind_text);
  // One call of a sequence; raises prefix + "(" + code + ") - " + Message
  // when it fails. Gives the answer.
  std::u16string sequence_call(int32_t id, int32_t code, const std::u16string& value, const char16_t* prefix,
                               std::u16string* engine_message = nullptr);
  void log_process(const std::u16string& text);

  // Helpers of the schemes (unlocked internal forms; the caller holds
  // SchemeLock, alone where they change a cache).
  int32_t conversion_scheme_index(const std::u16string& scheme) const;
  int32_t export_scheme_index(const std::u16string& scheme) const;
  int32_t mapping_scheme_index(const std::u16string& scheme) const;
  bool load_conversion_scheme(const std::u16string& scheme);
  bool load_export_scheme(const std::u16string& scheme);
  bool load_mapping_scheme(const std::u16string& scheme);
  bool add_conversion_mapping(int32_t scheme_id, const std::u16string& source_extension,
                              const std::u16string& mime_type, bool retain_original, const std::u16string& engine);
  bool add_export_step(int32_t scheme_id, const std::u16string& exportservice,
                       const std::u16string& field_mapping_scheme, const std::u16string& destination);
  // These take SchemeLock alone: load the scheme when it is not cached, not
  // initialized or marked, raise the load's Message on failure, and return
  // a copy for the run (with its cache index).
  TConversionScheme conversion_scheme_for_run(const std::u16string& scheme, int32_t& scheme_id);
  TExportScheme export_scheme_for_run(const std::u16string& scheme);
  TMappingScheme mapping_scheme_for_run(const std::u16string& scheme);
  // Writes the Used flags of a run's copy back into the cache (SchemeLock
  // alone), unless the scheme was reloaded with other mappings meanwhile.
  void store_mapping_use(int32_t scheme_id, const TConversionScheme& run);
  TvxDocumentFields map_fields(const TMappingScheme& scheme, const TvxDocumentFields& fields);
  static TvxMetaTableData map_columns(const TMappingScheme& scheme, const TvxMetaTableData& table);

  // Helpers of the recognitions.
  // Checks the id and the kind and copies the engine's Config and Script
  // (under EngineCallLock); raises the refusal texts.
  void recognition_engine(int32_t id, std::u16string& config, std::u16string& script);
  // One call of a recognition; raises "recognition engine library returned
  // an error (<code>) - " + Message when it fails.
  std::u16string recognition_call(int32_t id, int32_t code, const std::u16string& value);


  // The message buffers of the two text widths and the data buffer of
  // every call; calls are serialised, so one of each serves the manager.
  vx::dynlib::GuardedBuffer wide_message_;
  vx::dynlib::GuardedBuffer ansi_message_;
  vx::dynlib::GuardedBuffer data_;
};

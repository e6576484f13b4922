// The records of the TULM manager: a work queue as the configuration store
// defines it (TvxTULMWorkQueue with its display names, training, SAP and
// count records and its kind), one entry of the document-lock table
// (TvxTackLock) and one entry of a blob change list (TvxTULMBlob). Plain
// values; a list of work queues is shared as an immutable snapshot
// (vx_tulm_manager.h), a lock table lives behind the manager's lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"

// The kind of a work queue, from the first element of its path. A scoped
// enumeration: vxQT_Unknown is also a member of TvxQueueTask.
#define VX_MEMBERS_TvxQueueType(X) X(vxQT_Kavlo) X(vxQT_Quarnel) X(vxQT_QuarnelBatch) X(vxQT_Fenlo) X(vxQT_Unknown)
enum class TvxQueueType : uint8_t { VX_MEMBERS_TvxQueueType(VX_ENUM_MEMBER_) };
inline constexpr std::string_view vx_member_names_TvxQueueType[] = {VX_MEMBERS_TvxQueueType(VX_ENUM_NAME_)};
constexpr std::span<const std::string_view> enum_member_names(TvxQueueType) { return vx_member_names_TvxQueueType; }

// A display name of a work queue in one language.
struct TvxDisplayName {
  std::u16string Language;  // two characters, as "DE"
  std::u16string Name;
};
using TvxDisplayNames = std::vector<TvxDisplayName>;

// Training of the Dreva project behind a work queue.
struct TvxTrainingOptions {
  bool Available = false;
  bool Internal = false;
  std::u16string Processor;
  std::u16string DrevaProject;  // display form
  TIdType DrevaProjectId;
  std::u16string ExtProjectId;
  std::u16string ExtFMScheme;  // display form
  TvxSimpleMappings Mappings;
};

// The SAP side of a work queue.
struct TvxSAPOptions {
  bool Active = false;
  std::u16string UserName;  // upper case
  std::u16string System;
  std::u16string LogicalSysName;  // upper case
  std::u16string ExportService;
  bool PDFConversion = false;
};

// Document and loose-blob counts of a work queue for one user.
struct TvxQueueStatus {
  int32_t StackBlobCount = 0;
  int32_t ReserveBlobCount = 0;
  int32_t DocumentCount = 0;
};

// One work queue: a node below "/velmo/Software/velmo tulm daemon/Queues".
struct TvxTULMWorkQueue {
  bool Active = false;
  std::u16string Name;     // display form below the Queues node: "/QUARNEL/Invoices"
  std::u16string TopName;  // the node's own name
  TvxDisplayNames DisplayName;
  TIdType Id;
  std::u16string Description;
  TvxQueueType QueueType = TvxQueueType::vxQT_Unknown;
  TvxQueueTask Task = vxQT_Export;
  int32_t Priority = 0;
  std::u16string ExportService;
  std::u16string ExportScheme;
  std::u16string ExportDestination;
  std::u16string ExportSubject;
  std::u16string ConversionScheme;
  std::u16string PreScriptScheme;
  std::u16string PostScriptScheme;
  std::u16string Project;
  std::u16string DestinationQueue;
  std::u16string DestinationUser;
  bool CheckAppAccess = false;
  TvxTrainingOptions Training;
  std::u16string HotFolderPath;
  TvxSAPOptions SAP;
  TvxQueueStatus Status;  // filled only by GetWorkQueueSizes
  bool SingleInstance = false;
  bool SingleDocValidation = false;
  bool StackProcessing = false;
  std::u16string Color;  // six hexadecimal digits, red, green, blue
};
using TvxTULMWorkQueues = std::vector<TvxTULMWorkQueue>;

// One entry of the document-lock table; an inactive entry is free.
struct TvxTackLock {
  bool Active = false;
  TIdType QueueId;
  TIdType TackId;
  TIdType SessionId;
  // Milliseconds of the steady clock (Clock::boot_msecs of the clock seam)
  // at the last lock or heartbeat.
  uint64_t HeartBeat = 0;
};
using TvxTackLocks = std::vector<TvxTackLock>;

// One entry of a blob change list: the blob's new sort number, document
// (empty for a loose blob) and state.
struct TvxTULMBlob {
  TIdType Id;
  TIdType TackId;
  int32_t SortId = 0;
  TvxQueueState State{};
};
using TvxTULMBlobs = std::vector<TvxTULMBlob>;

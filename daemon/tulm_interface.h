// IvxTULMManager: what the daemon needs of the TULM manager (the work
// queues of the TULM subsystem): reload the list of work queues, store a
// document in a work queue, the last error text and the console tools it
// logs to. The context holds one implementation, shared by its threads;
// TvxTULMManagerStandIn (tulm_stand_in.h) does nothing until the real
// manager is put behind this interface. Implementations guard their own
// state; the console tools are set once at start-up before any thread runs.
#pragma once

#include <string>

#include "foundation/enumerations.h"

struct TDocumentQueueRecord;
class TvxConsoleTools;

class IvxTULMManager {
 public:
  virtual ~IvxTULMManager() = default;

  // Rebuilds the list of work queues from the store.
  virtual void RefreshWorkQueueList() = 0;
  // Stores the document and its blobs as a new document of the work queue
  // WorkQueueName; false with Message() on failure.
  virtual bool CreateQueueRecord(TDocumentQueueRecord& Record, const std::u16string& WorkQueueName,
                                 bool JustLinkReferences, TvxTransferMode TransferMode,
                                 const std::u16string& Uploader) = 0;
  // The last error text.
  virtual std::u16string Message() const = 0;
  // The console tools the manager logs to (not owned).
  virtual void SetConsoleTools(TvxConsoleTools* ConsoleTools) = 0;
};

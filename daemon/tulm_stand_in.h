// TvxTULMManagerStandIn: the TULM manager of a daemon built without the
// TULM subsystem. Refreshing does nothing; storing a document fails with
// the message "tulm manager not available". Safe on any thread (its state
// never changes after start-up).
#pragma once

#include "daemon/tulm_interface.h"

class TvxTULMManagerStandIn : public IvxTULMManager {
 public:
  void RefreshWorkQueueList() override {}
  bool CreateQueueRecord(TDocumentQueueRecord& Record, const std::u16string& WorkQueueName, bool JustLinkReferences,
                         TvxTransferMode TransferMode, const std::u16string& Uploader) override;
  std::u16string Message() const override;
  void SetConsoleTools(TvxConsoleTools* ConsoleTools) override { console_tools_ = ConsoleTools; }

 private:
  TvxConsoleTools* console_tools_ = nullptr;
};

// TvxTULMManagerAdapter: the daemon's TULM manager behind IvxTULMManager.
// tulm/ lies below daemon/ and cannot implement the daemon's interface, so
// the adapter owns one TvxTULMManager and forwards to it. The manager's
// creation raises its failure as an Exception; the adapter turns such an
// exception into false and keeps its text, per calling thread, for
// Message(): the manager's own Message is one field that all its threads
// write, so a caller would read another thread's failure there.
// Shared by the daemon's threads: every member may be called from any
// thread at once (the manager guards itself); SetConsoleTools is called at
// start-up before any thread runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "daemon/tulm_interface.h"

class TvxTULMManager;

class TvxTULMManagerAdapter : public IvxTULMManager {
 public:
  // Makes the manager (it reads its settings and its work-queue list and
  // starts its worker); raises when that fails.
  TvxTULMManagerAdapter();
  // Takes a manager made by the caller (not null).
  explicit TvxTULMManagerAdapter(std::unique_ptr<TvxTULMManager> Manager);
  // Frees the manager (its worker stops first).
  ~TvxTULMManagerAdapter() override;
  TvxTULMManagerAdapter(const TvxTULMManagerAdapter&) = delete;
  TvxTULMManagerAdapter& operator=(const TvxTULMManagerAdapter&) = delete;

  // Rebuilds the manager's work-queue list; a failure passes its exception
  // on (and becomes this thread's Message()).
  void RefreshWorkQueueList() override;
  // The manager's CreateQueueRecord on Record itself: what it sets in the
  // record (a new Id first, then blob ids and links) stays there, also
  // after a failure. An Exception (or descendant) gives false, its text
  // this thread's Message(); other exceptions pass on.
  bool CreateQueueRecord(TDocumentQueueRecord& Record, const std::u16string& WorkQueueName, bool JustLinkReferences,
                         TvxTransferMode TransferMode, const std::u16string& Uploader) override;
  // The text of the failure the calling thread's last call caught; empty
  // after a call that succeeded, and on a thread that never called.
  std::u16string Message() const override;
  // Sets the manager's ConsoleTools (not owned).
  void SetConsoleTools(TvxConsoleTools* ConsoleTools) override;

  // The manager itself.
  TvxTULMManager& Manager() { return *manager_; }

 private:
  void remember(std::u16string text) const;

  std::unique_ptr<TvxTULMManager> manager_;
  // Tells this adapter's entries in the threads' failure texts apart from
  // those of an adapter freed before it at the same address.
  const uint64_t serial_;
};

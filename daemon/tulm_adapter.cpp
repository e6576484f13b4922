#include "daemon/tulm_adapter.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"
#include "tulm/vx_tulm_manager.h"

namespace {

std::atomic<uint64_t> tulm_adapter_serials{0};

// The failure text of each adapter whose last call on this thread failed,
// by the adapter's serial. Thread-local, so it goes with its thread (the
// HTTP server runs a thread per connection); an entry goes when that
// adapter's next call on the thread succeeds.
struct TulmAdapterFailure {
  uint64_t serial = 0;
  std::u16string text;
};
thread_local std::vector<TulmAdapterFailure> tulm_adapter_failures;

}  // namespace

TvxTULMManagerAdapter::TvxTULMManagerAdapter() : TvxTULMManagerAdapter(std::make_unique<TvxTULMManager>()) {}

TvxTULMManagerAdapter::TvxTULMManagerAdapter(std::unique_ptr<TvxTULMManager> Manager)
    : manager_(std::move(Manager)), serial_(++tulm_adapter_serials) {
  if (!manager_) throw Exception("no tulm manager");
}

TvxTULMManagerAdapter::~TvxTULMManagerAdapter() = default;

void TvxTULMManagerAdapter::remember(std::u16string text) const {
  std::vector<TulmAdapterFailure>& failures = tulm_adapter_failures;
  for (auto it = failures.begin(); it != failures.end(); ++it) {
    if (it->serial != serial_) continue;
    if (text.empty())
      failures.erase(it);
    else
      it->text = std::move(text);
    return;
  }
  if (!text.empty()) failures.push_back({serial_, std::move(text)});
}

void TvxTULMManagerAdapter::RefreshWorkQueueList() {
  try {
    manager_->RefreshWorkQueueList();
  } catch (const Exception& e) {
    remember(e.Message());
    throw;
  }
  remember(u"");
}

bool TvxTULMManagerAdapter::CreateQueueRecord(TDocumentQueueRecord& Record, const std::u16string& WorkQueueName,
                                              bool JustLinkReferences, TvxTransferMode TransferMode,
                                              const std::u16string& Uploader) {
  try {
    const bool created = manager_->CreateQueueRecord(Record, WorkQueueName, JustLinkReferences, TransferMode, Uploader);
    remember(u"");
    return created;
  } catch (const Exception& e) {
    remember(e.Message());
    return false;
  }
}

std::u16string TvxTULMManagerAdapter::Message() const {
  for (const TulmAdapterFailure& failure : tulm_adapter_failures)
    if (failure.serial == serial_) return failure.text;
  return u"";
}

void TvxTULMManagerAdapter::SetConsoleTools(TvxConsoleTools* ConsoleTools) { manager_->ConsoleTools = ConsoleTools; }

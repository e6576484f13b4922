/*
 * Refuses each document without touching its record; the message is fixed, whether or not a call
 * came before.
 */
#include "daemon/tulm_stand_in.h"

namespace {
constexpr char16_t kNotAvailable[] = u"tulm manager not available";
}

bool TvxTULMManagerStandIn::CreateQueueRecord(TDocumentQueueRecord&, const std::u16string&, bool, TvxTransferMode,
                                              const std::u16string&) {
  return false;
}

std::u16string TvxTULMManagerStandIn::Message() const { return kNotAvailable; }

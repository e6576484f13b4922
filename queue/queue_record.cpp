/*
 * Turns queue states and tasks into text and back through two tables indexed by the enumeration's
 * ordinal. Both directions share the tables, so a text written by one function reads back as the
 * same value.
 */
#include "queue/queue_record.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"

namespace {

// The position is the ordinal: "IDLE" at index 1 stands for state 1, so the order must follow the
// enumeration.
constexpr std::array<std::string_view, 10> kStateTexts = {
    "IMPORT", "IDLE", "EXPORT", "ERROR", "WARNING", "PROCESSING", "ONHOLD", "POSTSCRIPT", "PRESCRIPT", "UNKNOWN"};
constexpr std::array<std::string_view, 4> kTaskTexts = {"EXPORT", "DREVA", "UNKNOWN", "MOVE"};

template <size_t N>
std::string text_of(const std::array<std::string_view, N>& texts, size_t ordinal) {
  // A negative value cast to size_t becomes huge and also ends as "UNKNOWN".
  return std::string(ordinal < N ? texts[ordinal] : std::string_view("UNKNOWN"));
}

// The ordinal whose text equals the normalised Text, -1 when none does.
template <size_t N>
int ordinal_of(const std::array<std::string_view, N>& texts, const std::u16string& Text) {
  // " idle " becomes "IDLE" and gives 1; "IDL" fails on length.
  const std::u16string key = UpperCaseCopy(vx::trim_copy(Text));
  for (size_t i = 0; i < N; ++i)
    if (std::equal(key.begin(), key.end(), texts[i].begin(), texts[i].end())) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string QueueStateToStr(TvxQueueState State) { return text_of(kStateTexts, static_cast<size_t>(State)); }

TvxQueueState StrToQueueState(const std::u16string& Text, TvxQueueState Default) {
  const int ordinal = ordinal_of(kStateTexts, Text);
  return ordinal < 0 ? Default : static_cast<TvxQueueState>(ordinal);
}

std::string QueueTaskToStr(TvxQueueTask Task) { return text_of(kTaskTexts, static_cast<size_t>(Task)); }

TvxQueueTask StrToQueueTask(const std::u16string& Text, TvxQueueTask Default) {
  const int ordinal = ordinal_of(kTaskTexts, Text);
  return ordinal < 0 ? Default : static_cast<TvxQueueTask>(ordinal);
}

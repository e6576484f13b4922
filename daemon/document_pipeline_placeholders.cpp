// BuildPlaceholderList and ReplacePlaceholders (see document_pipeline.h).
#include <algorithm>
#include <string>

#include "daemon/document_pipeline.h"
#include "foundation/vx_strings.h"
#include "platform/text/trim.h"

TPlaceholderList BuildPlaceholderList(const TDocumentQueueRecord& Record) {
  TPlaceholderList list;
  for (const TvxMetaField& field : Record.MetaData) list.emplace_back(field.IntField, field.Value);
  // Longest first, so that %invoice_no is replaced before %invoice; equal
  // lengths keep the metadata order.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return list;
}

void ReplacePlaceholders(const TPlaceholderList& List, const TDocumentQueueRecord& Record, std::u16string& Text) {
  for (const auto& [key, value] : List) {
    // A nameless field would turn every "%" into its value.
    if (key.empty()) continue;
    const std::u16string placeholder = u"%" + key;
    std::u16string result;
    size_t from = 0;
    for (size_t at = Text.find(placeholder); at != std::u16string::npos; at = Text.find(placeholder, from)) {
      result.append(Text, from, at - from).append(value);
      from = at + placeholder.size();
    }
    result.append(Text, from, std::u16string::npos);
    Text = std::move(result);
  }
  Text = vx::trim_copy(TvxStrings::CheckDefaultPlaceHolders(Text, Record.UserName, Record.Client));
}
